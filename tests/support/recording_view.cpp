/*
 * Keeps what a job shows in plain containers for a test to read back.
 */
#include "recording_view.h"

void RecordingView::vymaz_vypis()
{
    cells.clear();
    rows = 11;
}

QString RecordingView::bunka(qint64 r, int c) const
{
    const auto it = cells.find({r, c});
    // A cell never set reads the same as one set to an empty text.
    return it == cells.end() ? QString() : it->second;
}

std::optional<QString> RecordingView::nahled_souboru(const QString& c)
{
    previews << c;
    return std::nullopt;
}

void RecordingView::watch(DownloadJob& job, JobObserver* first)
{
    std::vector<JobObserver*> observers;
    if (first)
        observers.push_back(first);
    // After `first`, so the words come second in the list.
    observers.push_back(&words);
    job.setObservers(std::move(observers));
}
