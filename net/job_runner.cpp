/*
 * Ties a download job to its fetchers and timers and gathers their errors in one place. Starts,
 * timer events and the end of each transfer enter the job through guarded(), which passes a
 * returned error or a caught std::exception to the error box; progress goes to the job directly.
 * The job drives the slots and the slots call back into the job, so bind() builds both.
 */
#include "net/job_runner.h"

#include "job/job_timers.h"
#include "net/fetcher_slots.h"
#include "net/http_get.h"

#include <exception>

// m_first refers to the member m_own here, so a fetcher put in its place later is seen under both
// names.
JobRunner::JobRunner(JobView& view, ErrorBox error, const TransferSettings& base, QObject* parent)
    : QObject(parent), m_error(std::move(error)), m_own(new THTTPGet(this)), m_first(m_own)
{
    // Assigns only the settings part of the fetcher, before bind() hands it to the slots.
    static_cast<TransferSettings&>(*m_own) = base;
    auto* timers = new QtJobTimers([this] { tick(); }, [this](int slot) { pauseEnded(slot); }, this);
    bind(view, *timers);
}

JobRunner::JobRunner(JobView& view, ErrorBox error, THTTPGet*& first, JobTimers& timers, QObject* parent)
    : QObject(parent), m_error(std::move(error)), m_first(first)
{
    bind(view, timers);
}

void JobRunner::bind(JobView& view, JobTimers& timers)
{
    m_fetcher = std::make_unique<FetcherSlots>(this, m_first, FetcherEvents{
        // Not guarded: a report that cannot be shown fails the transfer.
        [this](int slot, qint64 total, qint64 readed) { return m_job->HTTPGet1Progress(slot, total, readed); },
        [this](int slot, const QString& file, qint64 size, const ReplyFacts& reply) {
            guarded([&] { return m_job->HTTPGet1DoneFile(slot, file, size, reply); });
        },
        [this](int slot, const FailureReason& why, const ReplyFacts& reply) {
            guarded([&] { return m_job->HTTPGet1Error(slot, why, reply); });
        },
        [this](int slot, int attempt, int of) {
            guarded([&] {
                m_job->HTTPGet1RetryWait(slot, attempt, of);
                return std::optional<QString>();
            });
        },
    });
    // The callbacks above go through m_job, which is null until this line, so none may fire while
    // the slots are being built.
    m_job = std::make_unique<DownloadJob>(view, *m_fetcher, timers);
    m_job->reset();
}

JobRunner::~JobRunner()
{
    // Must run while the job and the slots both exist; the members then go in reverse order, the
    // job before the slots it was given.
    cancelAll();
}

void JobRunner::cancelAll()
{
    m_job->zrus_vse();
    m_fetcher->zrus_vse();
}

void JobRunner::guarded(const std::function<std::optional<QString>()>& step)
{
    try {
        // An empty optional means no error, and the box stays silent.
        if (const auto error = step())
            m_error(*error);
    } catch (const std::exception& e) {
        m_error(QString::fromUtf8(e.what()));
    }
}

void JobRunner::start(const VstupyOkna& vstupy, const Nastaveni& nastaveni)
{
    guarded([&] { return m_job->stahnout_obrazkyClick(vstupy, nastaveni); });
}

void JobRunner::startUpdate(const VstupyOkna& vstupy, const Nastaveni& nastaveni, const UpdateRun& run)
{
    guarded([&] { return m_job->stahnout_nove(vstupy, nastaveni, run); });
}

void JobRunner::tick()
{
    guarded([this] { return m_job->Timer1Timer(); });
}

void JobRunner::pauseEnded(int slot)
{
    guarded([&] { return m_job->konec_pauzy(slot); });
}
