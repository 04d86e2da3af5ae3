#pragma once
// "Stáhnout nové obrázky" at work, for any front end: finds the series the
// fields name in its history (or, for a series it does not know, in its
// folder), asks the server for the end from the last number known to exist,
// plans what to fetch and hands the job its numbers. The front end shows
// what it is told and starts the job with its own DownloadJob.

#include "job/download_job.h"
#include "job/nastaveni.h"
#include "job/search_outcome.h"
#include "job/update_plan.h"
#include "net/transfer_settings.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class HledaniPosledniho;
class SeriesHistory;

// Nothing to fetch: the last number is still `last`.
struct NothingNew {
    qint64 last = 0;
    int numberWidth = 0;       // the number's fixed width in the address, 0 none
    qint64 deletedSkipped = 0;
    // The files in the folder reach past the end the server has, in a
    // series the history does not know: they are named otherwise than the
    // options say. The furthest of them.
    std::optional<qint64> misfit;
    bool historyUnread = false;   // the history could not be read: the folder alone said what was saved
};

struct UpdateEvents {
    std::function<void(const QString& number)> progress;    // the search asks about it, as the series spells it
    std::function<void(const QString& address)> newEnd;     // the second address, now the end found
    std::function<void(const NothingNew& n)> nothingNew;    // the label and the box
    std::function<void(const EndSearchOutcome& o)> failed;  // the error box: the first image missing, or why the search failed
    // The job of the numbers to fetch.
    std::function<void(const VstupyOkna& vstupy, const UpdateRun& run)> start;
};

class SeriesUpdate {
public:
    // `base`: what the front end sends every transfer with (time-outs, certificates).
    SeriesUpdate(QObject* owner, TransferSettings base, UpdateEvents events);
    ~SeriesUpdate();

    // The text of the input error when the fields name no series, or names
    // that contradict the history's; then no event follows. `history`: null
    // when the history is off or cannot be read, and the folder alone says
    // what was saved. A series the history has for the address and folder
    // is fetched with its own names, base, width and counter.
    std::optional<QString> start(const VstupyOkna& vstupy, const Nastaveni& n, SeriesHistory* history,
                                 const GivenNames& given = {});
    // Ends the search at once; no event follows.
    void stop();
    bool running() const;

    // The plan of the last update, once its end was found.
    const UpdatePlan& plan() const { return m_plan; }
    // Requests the search has made so far.
    int requests() const { return m_requests; }

private:
    // From the last number known to exist, or the first when none is.
    void searchForEnd(std::optional<qint64> lastKnown);
    void search(qint64 from);
    void endFound(std::optional<qint64> end);

    QObject* m_owner;
    TransferSettings m_base;
    UpdateEvents m_events;
    std::unique_ptr<HledaniPosledniho> m_hledani;
    struct State;
    std::unique_ptr<State> m_state;
    UpdatePlan m_plan;
    int m_requests = 0;
};

// The numbers whose file is in the folder: base + the counter in its width,
// any extension; numbers before the series' first are not of it.
std::set<qint64> numbersInFolder(const QString& folder, const QString& base, const SeriesShape& shape);
