/*
 * Turns a job's settings into the constant settings its transfers share, and keeps a queue,
 * ordered by place, of images asked for before their turn. askAhead adds a worker and submits it
 * behind the one before it, noteEnded and noteRetry record what became of it meanwhile, and take
 * hands over the front entry. A take for any other place, or the end of the series, cancels what
 * is still queued.
 */
#include "net/transfer_series.h"

#include "job/hlavicky.h"
#include "job/nastaveni.h"
#include "net/cookie_session.h"
#include "net/cookies_file.h"
#include "net/host_health.h"
#include "net/http_get_thread.h"
#include "net/transfer_engine.h"

#include <algorithm>
#include <unistd.h>

std::variant<std::shared_ptr<TransferSeries>, QString> TransferSeries::create(const TransferSettings& base,
                                                                              const Nastaveni& n)
{
    // A hand-edited settings file may hold what the dialog refuses.
    const RozlozeneHlavicky hlavicky = rozloz_hlavicky(n.headers);
    if (hlavicky.chyba)
        return *hlavicky.chyba;
    if (auto chyba = chyba_agenta(n.user_agent))
        return *chyba;
    TransferSettings s = base;
    // The file is read anew for each job: the user may have exported it again.
    s.Cookies.reset();
    if (!n.cookies_file.isEmpty()) {
        if (auto chyba = check_cookies_file(n.cookies_file))
            return *chyba;
        s.Cookies = std::make_shared<CookieSession>(n.cookies_file);
    }
    s.Hosts = std::make_shared<HostBook>();
    s.Agent = n.user_agent;
    s.Headers = hlavicky_pro_curl(hlavicky.hlavicky);
    s.Retries = std::max(0, n.retries);
    s.ServerTime = n.server_time;
    // Each transfer in flight gets its share of the job's rate.
    const qint64 sloty = kParallelRange.clamp(n.parallel);
    // With max_speed 100 and sloty 4, each transfer gets 100 * 1024 / 4 = 25600. The floor of 1
    // keeps a tiny share from rounding down to 0, the value used for no limit.
    s.MaxRecvSpeed = n.max_speed > 0 ? std::max<qint64>(1, qint64(n.max_speed) * 1024 / sloty) : 0;
    // Reached after every check has passed, so a refused job leaves the engine's limit as it was.
    TransferEngine::instance().setMaxHostConnections(n.max_per_server);
    auto series = std::make_shared<TransferSeries>(std::move(s));
    series->m_placeholders = PlaceholderRules(n.placeholders);
    return series;
}

std::optional<TransferSeries::Refusal> TransferSeries::refusedAsPlaceholder(qint64 number, const QString& asked,
                                                            const QString& finalUrl, quint64 fingerprint, qint64 size)
{
    const PlaceholderVerdict v = m_placeholders.judge(number, asked, finalUrl, fingerprint, size);
    switch (v.kind) {
    case PlaceholderVerdict::Kind::RedirectedAway: return Refusal{FailureReason::placeholderRedirect(finalUrl), false};
    case PlaceholderVerdict::Kind::SameAs: return Refusal{FailureReason::samePicture(v.sameAs), true};
    case PlaceholderVerdict::Kind::Kept: break;
    }
    return std::nullopt;
}

TransferSeries::TransferSeries(TransferSettings settings)
    : m_settings(std::make_shared<const TransferSettings>(std::move(settings)))
{
}

TransferSeries::~TransferSeries()
{
    dropAhead();
}

void TransferSeries::askAhead(qint64 place, std::shared_ptr<THTTPGetThread> worker,
                              const std::shared_ptr<THTTPGetThread>& running)
{
    // Chosen before the insert below, or the worker could be told to follow itself. With 5
    // running, 6 follows it and 7 follows 6.
    auto after = m_ahead.empty() ? running : m_ahead.rbegin()->second.worker;
    m_ahead[place] = Ahead{worker, false, std::nullopt};
    THTTPGetThread::LiveAdd(1);
    TransferEngine::instance().submitAfter(std::move(worker), std::move(after));
}

std::optional<TransferSeries::Ahead> TransferSeries::take(qint64 place)
{
    if (m_ahead.empty())
        return std::nullopt;
    // Only the front can be taken: with 6 and 7 queued, asking for 7 drops both and returns
    // nothing, so the caller has to start that image afresh.
    if (m_ahead.begin()->first != place) {
        dropAhead();
        return std::nullopt;
    }
    Ahead a = std::move(m_ahead.begin()->second);
    m_ahead.erase(m_ahead.begin());
    return a;
}

void TransferSeries::dropAhead()
{
    bool wake = false;
    // The queue is emptied before its workers are ended, so noteEnded and noteRetry no longer find
    // them and return false.
    for (auto& [place, a] : std::exchange(m_ahead, {})) {
        a.worker->Terminate();
        if (a.worker->link.drop()) {
            // Parked: never started, and nobody else will end it.
            THTTPGetThread::LiveAdd(-1);
            continue;
        }
        a.worker->DiscardTemp();
        if (a.ended) {
            // Complete: the engine has let go of it, and its descriptor with it.
            const int fd = a.worker->TakeTempFd();
            if (fd >= 0)
                ::close(fd);
        } else {
            // The engine may still hold this one; once woken, it ends the transfers marked
            // terminated. One wake after the loop serves them all.
            wake = true;
        }
    }
    if (wake)
        TransferEngine::instance().wake();
}

TransferSeries::Ahead* TransferSeries::find(const THTTPGetThread* worker)
{
    for (auto& [place, a] : m_ahead)
        if (a.worker.get() == worker)
            return &a;
    return nullptr;
}

// False means the worker is not queued: it was taken, dropped or never asked ahead.
bool TransferSeries::noteEnded(const THTTPGetThread* worker)
{
    Ahead* a = find(worker);
    if (a)
        a->ended = true;   // kept, with its body in its temporary file, until it is taken over
    return a != nullptr;
}

bool TransferSeries::noteRetry(const THTTPGetThread* worker, RetryWait wait)
{
    Ahead* a = find(worker);
    if (a)
        a->retry = wait;
    return a != nullptr;
}

TransferSettings programTransferSettings()
{
    TransferSettings t;
    t.AcceptTypes = QStringLiteral("*/*");
    t.Agent = vychozi_agent();
    t.BinaryData = true;
    t.UseCache = true;
    return t;
}
