#include "app/nahledy_okno.h"

#include <QFileInfo>

#include <algorithm>

// What the grid shows besides a job: a series of the history and the files
// of the check of a folder.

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
    b.place = f.counter - m_checkStart;
    b.facts.number = m_checkShape.numberAt(b.place);
    b.facts.state = stateOfCheck(f.status);
    b.file = f.path;
    return b;
}

void NahledyOkno::showCheck(const std::vector<CheckedFile>& files, const SeriesShape& shape, qint64 counterStart,
                            std::optional<SeriesRun> run)
{
    m_run = std::move(run);
    m_checkShape = shape;
    m_checkStart = counterStart;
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
