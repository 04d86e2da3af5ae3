#include "net/job_runner.h"

#include "job/job_timers.h"
#include "net/fetcher_slots.h"
#include "net/http_get.h"

#include <exception>

JobRunner::JobRunner(JobView& view, std::function<void(const QString&)> error, const TransferSettings& base,
                     QObject* parent)
    : QObject(parent), m_error(std::move(error)), m_first(new THTTPGet(this))
{
    static_cast<TransferSettings&>(*m_first) = base;
    // As a handler of the window would be: an error it raises is shown once.
    auto guarded = [this](auto&& step) {
        try {
            show(step());
        } catch (const std::exception& e) {
            m_error(QString::fromUtf8(e.what()));
        }
    };
    m_fetcher = std::make_unique<FetcherSlots>(this, m_first, FetcherEvents{
        [this](int slot, qint64 total, qint64 readed) { return m_job->HTTPGet1Progress(slot, total, readed); },
        [this, guarded](int slot, const QString& file, qint64 size) {
            guarded([&] { return m_job->HTTPGet1DoneFile(slot, file, size); });
        },
        [this, guarded](int slot, const QString& reason) { guarded([&] { return m_job->HTTPGet1Error(slot, reason); }); },
        [this](int slot, int attempt, int of) { m_job->HTTPGet1RetryWait(slot, attempt, of); },
    });
    m_timers = new QtJobTimers([this, guarded] { guarded([this] { return m_job->Timer1Timer(); }); },
                               [this, guarded](int slot) { guarded([&] { return m_job->konec_pauzy(slot); }); }, this);
    m_job = std::make_unique<DownloadJob>(view, *m_fetcher, *m_timers);
    m_job->reset();
}

JobRunner::~JobRunner()
{
    m_job->zrus_vse();
    m_fetcher->zrus_vse();
}

void JobRunner::start(const VstupyOkna& vstupy, const Nastaveni& nastaveni)
{
    try {
        show(m_job->stahnout_obrazkyClick(vstupy, nastaveni));
    } catch (const std::exception& e) {
        m_error(QString::fromUtf8(e.what()));
    }
}

void JobRunner::startUpdate(const VstupyOkna& vstupy, const Nastaveni& nastaveni, const UpdateRun& run)
{
    try {
        show(m_job->stahnout_nove(vstupy, nastaveni, run));
    } catch (const std::exception& e) {
        m_error(QString::fromUtf8(e.what()));
    }
}

void JobRunner::show(const std::optional<QString>& error)
{
    if (error)
        m_error(*error);
}
