#include "app/nahledy_okno.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

// What the grid shows: a job's cells as its images come, a series of the
// history and the files of the check of a folder.

namespace {

CellState stateOfCheck(CheckStatus s)
{
    switch (s) {
    case CheckStatus::Pending: return CellState::Waiting;
    case CheckStatus::Ok: return CellState::Saved;
    case CheckStatus::Damaged: return CellState::Damaged;
    case CheckStatus::Placeholder: return CellState::Placeholder;
    }
    return CellState::Unknown;
}

} // namespace

void NahledyOkno::showHistory(const SeriesInfo& s, const std::map<qint64, ImageRecord>& images)
{
    m_run = s.run;
    const SeriesShape& shape = s.run.shape;
    qint64 last = -1;   // the last place known
    for (const auto& [number, rec] : images)
        last = std::max(last, shape.place(number));
    if (s.lastKnown)
        last = std::max(last, shape.place(*s.lastKnown));
    // A history that names absurd numbers is shown no further than a window can.
    last = std::min<qint64>(last, 1'000'000);
    std::vector<Bunka> cells;
    cells.reserve(size_t(last + 1));
    for (qint64 place = 0; place <= last; ++place) {
        Bunka b;
        b.place = place;
        b.facts.number = shape.numberAt(place);
        b.facts.state = CellState::Unknown;
        const auto it = images.find(b.facts.number);
        if (it != images.end()) {
            b.facts.state = cellState(it->second.state);
            b.file = it->second.file;
            // A saved file that has gone since is a gap now.
            if (b.facts.state == CellState::Saved && !QFileInfo::exists(b.file))
                b.facts.state = CellState::Unknown;
        }
        cells.push_back(b);
    }
    m_model->reset(std::move(cells));
    updateActions();
}

Bunka NahledyOkno::cellOfCheck(const CheckedFile& f) const
{
    Bunka b;
    b.place = f.counter - m_check.start;
    b.facts.number = m_check.shape.numberAt(b.place);
    b.facts.state = stateOfCheck(f.status);
    b.file = f.path;
    return b;
}

void NahledyOkno::showCheck(const std::vector<CheckedFile>& files, const SeriesShape& shape, qint64 counterStart,
                            std::optional<SeriesRun> run)
{
    m_run = std::move(run);
    m_check.shape = shape;
    m_check.start = counterStart;
    std::vector<Bunka> cells;
    qint64 next = counterStart;   // the counters between files are gaps
    for (const CheckedFile& f : files) {
        for (; next < f.counter && f.counter - next < 1'000'000; ++next) {
            Bunka gap;
            gap.place = next - counterStart;
            gap.facts.number = shape.numberAt(gap.place);
            gap.facts.state = CellState::Unknown;
            cells.push_back(gap);
        }
        cells.push_back(cellOfCheck(f));
        next = f.counter + 1;
    }
    m_model->reset(std::move(cells));
    updateActions();
}

void NahledyOkno::checkChanged(const std::vector<CheckedFile>& files, const std::vector<size_t>& changed)
{
    for (size_t r : changed)
        if (r < files.size())
            m_model->update(cellOfCheck(files[r]));
}

void NahledyOkno::jobStarted(const JobStart& s)
{
    applyPending();   // the last job's, for a job of chosen numbers that keeps its cells
    m_job.running = true;
    const bool chosen = std::exchange(m_chosen, false);
    if (s.run && m_run && s.run->key == m_run->key && chosen)
        return;   // the same series: its other cells stay as they are
    m_run = s.run;
    std::vector<Bunka> cells;
    if (s.run && !chosen) {
        cells.resize(size_t(s.count));
        for (qint64 place = 0; place < s.count; ++place) {
            Bunka& b = cells[size_t(place)];
            b.place = place;
            b.facts.number = s.run->shape.numberAt(place);
        }
    }
    m_model->reset(std::move(cells));
    updateActions();
}

void NahledyOkno::jobEnded(const JobOutcome&)
{
    applyPending();
    m_job.running = false;
    m_job.pause.stop();
    askThumbnailsNow();
}

void NahledyOkno::imageChanged(const ImageEvent& e)
{
    // A transfer's progress changes nothing a cell shows.
    if (e.report)
        return;
    Bunka b;
    b.facts.number = e.number;
    b.facts.state = cellState(e.status);
    b.facts.reason = e.reason;
    b.place = m_run ? m_run->shape.place(e.number) : e.row - 1;
    b.file = e.file;
    m_job.pending.insert_or_assign(e.number, std::move(b));
    if (!m_job.frame.isActive())
        m_job.frame.start();
}

void NahledyOkno::applyPending()
{
    m_job.frame.stop();
    if (m_job.pending.empty())
        return;
    const auto pending = std::exchange(m_job.pending, {});
    for (const auto& [number, b] : pending) {
        if (const int i = m_model->indexOf(number); i >= 0) {
            const Bunka& was = m_model->at(i);
            if (was.facts.state == b.facts.state && was.file == b.file && was.facts.reason == b.facts.reason)
                continue;
        }
        m_model->update(b);
    }
    // The job's images still come: the thumbnails wait for a pause.
    if (m_job.running)
        m_job.pause.start();
}
