#include "history/history_rows.h"

#include "words/failure_text.h"

std::optional<ImageRecord> historyRow(const ImageEvent& e)
{
    if (!hasEnded(e.status) || e.status == ImageStatus::Stopped)
        return std::nullopt;
    ImageRecord i;
    i.number = e.number;
    switch (e.status) {
    case ImageStatus::Saved:
    case ImageStatus::AlreadyThere:
        i.state = ImageState::Saved;
        i.file = e.file;
        i.size = e.bytes;
        i.etag = e.reply.etag;
        i.lastModified = e.reply.lastModified;
        return i;
    case ImageStatus::Empty:
        // The server has nothing under that number.
        i.state = ImageState::Missing;
        return i;
    case ImageStatus::Copy:
        // The same picture as an earlier number's: not saved, and no failure.
        i.state = ImageState::Copy;
        return i;
    case ImageStatus::Placeholder:
        i.state = ImageState::Placeholder;
        return i;
    default:
        break;
    }
    // A placeholder stands for a missing image: an update does not ask for it
    // again as it would for a failed one.
    i.state = e.reply.missing ? ImageState::Missing : ImageState::Failed;
    if (i.state == ImageState::Failed)
        i.reason = failure_text(e.reason);
    return i;
}

void HistoryRows::jobStarted(const JobStart& s)
{
    if (s.run)
        m_recorder.jobStarted(*s.run);
}

void HistoryRows::imageChanged(const ImageEvent& e)
{
    if (const auto row = historyRow(e))
        m_recorder.imageEnded(*row);
}
