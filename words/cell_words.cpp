/*
 * Brings what a job's events and the history's rows say of a number to one CellState, then puts
 * that state into words. The two cellState overloads reduce both sources to the shared enum, and
 * cellText sets the number before what cellStateText returns. Nothing is kept between calls.
 */
#include "words/cell_words.h"

// Several job states fold into one: queued, pausing and waiting for a retry all read as Waiting,
// and a file already there counts as Saved, so its cell shows the thumbnail too.
CellState cellState(ImageStatus s)
{
    switch (s) {
    case ImageStatus::Queued:
    case ImageStatus::Pausing:
    case ImageStatus::RetryWait: return CellState::Waiting;
    case ImageStatus::Running: return CellState::Running;
    case ImageStatus::Saved:
    case ImageStatus::AlreadyThere: return CellState::Saved;
    case ImageStatus::Empty: return CellState::Empty;
    case ImageStatus::Missing: return CellState::Missing;
    case ImageStatus::Failed: return CellState::Failed;
    case ImageStatus::Copy: return CellState::Copy;
    case ImageStatus::Placeholder: return CellState::Placeholder;
    case ImageStatus::Stopped: return CellState::Stopped;
    }
    return CellState::Unknown;
}

// A history row is never waiting or running, but it can be Trashed, which no job status yields.
CellState cellState(ImageState s)
{
    switch (s) {
    case ImageState::Saved: return CellState::Saved;
    case ImageState::Missing: return CellState::Missing;
    case ImageState::Failed: return CellState::Failed;
    case ImageState::Copy: return CellState::Copy;
    case ImageState::Placeholder: return CellState::Placeholder;
    case ImageState::Trashed: return CellState::Trashed;
    }
    return CellState::Unknown;
}

QString cellStateText(const CellFacts& c)
{
    switch (c.state) {
    case CellState::Waiting: return QStringLiteral("čeká se");
    case CellState::Running: return QStringLiteral("stahuje se");
    // cellText takes the empty text as the sign to leave out the dash.
    case CellState::Saved: return {};
    case CellState::Empty: return QStringLiteral("prázdný soubor");
    case CellState::Missing:
        // The status the server answered with, when it was one.
        if (c.reason.kind == FailureReason::Kind::Status)
            return QStringLiteral("chybí (%1)").arg(c.reason.code);
        return QStringLiteral("chybí");
    case CellState::Failed: return QStringLiteral("nepodařilo se stáhnout");
    case CellState::Copy: {
        // The number given directly wins; a job's SamePicture reason is the fallback. With sameAs
        // empty and reason.number 12 the cell says "stejný jako č. 12", with neither "stejný jako
        // dřívější".
        std::optional<qint64> earlier = c.sameAs;
        if (!earlier && c.reason.kind == FailureReason::Kind::SamePicture)
            earlier = c.reason.number;
        return earlier ? QStringLiteral("stejný jako č. %1").arg(*earlier) : QStringLiteral("stejný jako dřívější");
    }
    case CellState::Placeholder: return QStringLiteral("zástupný obrázek");
    case CellState::Stopped: return QStringLiteral("zastaveno");
    case CellState::Trashed: return QStringLiteral("v koši");
    case CellState::Damaged: return QStringLiteral("poškozený");
    case CellState::Unknown: return QStringLiteral("není ve složce");
    }
    return {};
}

QString cellText(const CellFacts& c)
{
    const QString number = QStringLiteral("č. %1").arg(c.number);
    const QString state = cellStateText(c);
    return state.isEmpty() ? number : number + QStringLiteral(" – ") + state;
}
