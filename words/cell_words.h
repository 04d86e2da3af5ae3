#pragma once
// The words of a cell of "Náhledy série": one number of a series, from the
// job's events, the history's rows or the check of a folder.

#include "job/failure_reason.h"
#include "job/image_event.h"
#include "job/update_plan.h"

#include <QString>

#include <optional>

// What became of a number, whatever told of it.
enum class CellState {
    Waiting,      // not yet asked for, or waiting for its turn or a retry
    Running,
    Saved,        // its file is there: a thumbnail
    Empty,        // saved, but the server sent no byte
    Missing,
    Failed,
    Copy,
    Placeholder,
    Stopped,
    Trashed,      // the user moved it to the trash
    Damaged,      // the check of a folder found it damaged
    Unknown,      // the history knows nothing of it and its file is not there
};

CellState cellState(ImageStatus s);
CellState cellState(ImageState s);

struct CellFacts {
    qint64 number = 0;
    CellState state = CellState::Waiting;
    FailureReason reason;                // from a job: why it failed
    std::optional<qint64> sameAs;        // a copy's earlier number, when known
};

// Whether the cell shows the file's thumbnail rather than its words.
constexpr bool showsPicture(CellState s) { return s == CellState::Saved; }
// Whether "Stáhnout znovu" is offered for the cell.
constexpr bool canFetchAgain(CellState s)
{
    // A missing one is not: the server said it has none.
    return s == CellState::Failed || s == CellState::Stopped || s == CellState::Copy || s == CellState::Placeholder
        || s == CellState::Trashed || s == CellState::Damaged || s == CellState::Empty;
}

// "čeká se", "chybí (404)", "stejný jako č. 12", …; empty for a saved one.
QString cellStateText(const CellFacts& c);
// "č. 57 – chybí (404)"; "č. 57" for a saved one.
QString cellText(const CellFacts& c);
