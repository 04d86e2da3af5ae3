#include "net/transfer_engine.h"

#include "net/early_request.h"
#include "net/http_get_thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

using namespace std::chrono;
using Clock = steady_clock;

namespace {

// Idle connections kept for the next images: more than a job ever runs at
// once (8), so that none of a job's is closed while it needs it.
constexpr long kKeptConnections = 16;

} // namespace

struct TransferEngine::State {
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::vector<CURL*> pool;   // easy handles at rest, reused

    std::mutex mutex;
    struct Submitted {
        std::shared_ptr<THTTPGetThread> transfer;
        std::shared_ptr<THTTPGetThread> after;   // start once this one is about to end
    };
    std::vector<Submitted> incoming;
    std::atomic<bool> pending{false};
    // The thread waits in curl_multi_poll, or is about to: only then does a
    // submission need to wake it (a wake-up costs both threads a system call,
    // and the busy thread a turn of its loop).
    std::atomic<bool> sleeping{false};
    // After `pending` is set: wakes the thread if it waits. The two flags are
    // set and read in opposite orders on the two sides (all sequentially
    // consistent), so either the thread sees `pending` before it waits, or
    // this sees it waiting.
    void nudge()
    {
        if (sleeping.load())
            curl_multi_wakeup(multi);
    }
    std::optional<long> maxHostConnections;   // to apply before the next submissions
    std::vector<CURLSH*> retired;

    // Engine thread only.
    std::unordered_map<CURL*, std::shared_ptr<THTTPGetThread>> running;
    // What is known of each https server: whether its connections multiplex.
    // Until the first connection is made (its TLS handshake has agreed on
    // the protocol), one transfer goes ahead and the others wait here:
    // libcurl 7.88 would open a connection for each, or, asked to wait
    // (PIPEWAIT), let only one waiting transfer go per finished one. Once it
    // is made they go, as streams of it or on connections of their own; the
    // first response then tells what later ones may expect.
    // What was learnt holds while a transfer to the server runs and for a
    // short while after: the next images of a series come within
    // milliseconds, and asking again would cost them a round trip each time
    // a batch ends together. After longer, the connection may be gone.
    struct Origin {
        enum { Unknown, No, Yes } mux = Unknown;
        int active = 0;   // transfers to it inside the multi handle
        std::chrono::steady_clock::time_point idleSince;
        THTTPGetThread* probe = nullptr;
        bool connected = false;   // the probe's connection is up: libcurl knows what it speaks
        std::deque<std::shared_ptr<THTTPGetThread>> held;
    };
    std::unordered_map<std::string, Origin> origins;
    std::vector<std::shared_ptr<THTTPGetThread>> waiting;   // for their next attempt
    EarlyChain early{[this](const std::shared_ptr<THTTPGetThread>& t) { start(t); }};
    std::vector<Submitted> fresh;
    std::vector<CURL*> ended;
    std::vector<std::shared_ptr<THTTPGetThread>> due;

    // The loop's steps, in the order each turn takes them.
    void takeSubmissions();
    bool perform();   // false when the multi handle failed and every transfer ended
    void readEnded();
    // Ends the cancelled and stalled, flushes progress, starts next images that
    // are due; true when any of that happened. Lowers pollMs to what they need.
    bool scanRunning(Clock::time_point now, int& pollMs);
    void settleOrigins();
    void retryWaiting(Clock::time_point now, int& pollMs);
    void sleep(int pollMs);

    // One transfer.
    void start(const std::shared_ptr<THTTPGetThread>& t);
    // False when `t` must wait for the first connection to its server.
    bool joinOrigin(const std::shared_ptr<THTTPGetThread>& t, bool& pipewait, Origin*& origin);
    void end(CURL* easy, CURLcode result, bool stalled);
    void follow(const std::shared_ptr<THTTPGetThread>& t, THTTPGetThread::Next next);
    void finish(const std::shared_ptr<THTTPGetThread>& t);
    void cancelled(const std::shared_ptr<THTTPGetThread>& t);
    void settle(THTTPGetThread* t, bool failed);
    void release(Origin& o);

    CURL* takeEasy()
    {
        if (!pool.empty()) {
            CURL* easy = pool.back();
            pool.pop_back();
            return easy;
        }
        CURL* easy = curl_easy_init();
        if (easy && curl_easy_setopt(easy, CURLOPT_SHARE, share) != CURLE_OK) {
            curl_easy_cleanup(easy);
            return nullptr;
        }
        return easy;
    }
    void giveBack(CURL* easy)
    {
        // Reset keeps the share; the connection stays in the multi's cache.
        curl_easy_reset(easy);
        pool.push_back(easy);
    }
    // A transfer with a job's cookies gets a handle of its own, never pooled:
    // reset keeps a handle's share and its cookie engine, which would carry
    // the job's cookies to the next transfer.
    CURL* takeFor(const THTTPGetThread& t) { return t.OwnHandle() ? curl_easy_init() : takeEasy(); }
    void giveBackFrom(const THTTPGetThread& t, CURL* easy)
    {
        if (t.OwnHandle())
            curl_easy_cleanup(easy);
        else
            giveBack(easy);
    }
    // Submissions come after what the main thread asked for before them.
    void applyRequests()
    {
        std::optional<long> hostLimit;
        std::vector<CURLSH*> done;
        {
            std::lock_guard lock(mutex);
            hostLimit.swap(maxHostConnections);
            done.swap(retired);
        }
        if (hostLimit) {
            const CURLMcode rc = curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, *hostLimit);
            if (rc != CURLM_OK)
                qWarning("CURLMOPT_MAX_HOST_CONNECTIONS: %s", curl_multi_strerror(rc));
        }
        for (CURLSH* share : done) {
            const CURLSHcode rc = curl_share_cleanup(share);
            if (rc != CURLSHE_OK)
                qWarning("curl_share_cleanup: %s", curl_share_strerror(rc));
        }
    }
};

TransferEngine& TransferEngine::instance()
{
    // Never destroyed: the thread may still be inside libcurl when the
    // program ends, and an ending program does not wait for it.
    static TransferEngine* engine = new TransferEngine;
    return *engine;
}

TransferEngine::TransferEngine() : d(std::make_unique<State>())
{
    d->multi = curl_multi_init();
    d->share = curl_share_init();
    if (!d->multi || !d->share)
        throw std::runtime_error("libcurl could not be initialised");
    auto check = [](CURLMcode rc, const char* what) {
        if (rc != CURLM_OK)
            throw std::runtime_error(std::string(what) + ": " + curl_multi_strerror(rc));
    };
    check(curl_multi_setopt(d->multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX)), "CURLMOPT_PIPELINING");
    // libcurl sizes its cache of idle connections from the transfers added at
    // that moment, and closes kept ones whenever fewer run than before (one
    // image ends a moment before the next starts): a job of several at once
    // then opened a connection every few images.
    check(curl_multi_setopt(d->multi, CURLMOPT_MAXCONNECTS, kKeptConnections), "CURLMOPT_MAXCONNECTS");
    // Only the engine thread uses the share, so it needs no lock functions.
    for (const auto data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        if (const CURLSHcode rc = curl_share_setopt(d->share, CURLSHOPT_SHARE, data); rc != CURLSHE_OK)
            throw std::runtime_error(std::string("CURLSHOPT_SHARE: ") + curl_share_strerror(rc));
    }
    std::thread([this] { loop(); }).detach();
}

void TransferEngine::submit(std::shared_ptr<THTTPGetThread> transfer)
{
    submitAfter(std::move(transfer), nullptr);
}

void TransferEngine::submitAfter(std::shared_ptr<THTTPGetThread> transfer, std::shared_ptr<THTTPGetThread> after)
{
    {
        std::lock_guard lock(d->mutex);
        d->incoming.push_back({std::move(transfer), std::move(after)});
    }
    d->pending.store(true);
    d->nudge();
}

void TransferEngine::wake()
{
    curl_multi_wakeup(d->multi);
}

void TransferEngine::setMaxHostConnections(long n)
{
    {
        std::lock_guard lock(d->mutex);
        d->maxHostConnections = n;
    }
    d->pending.store(true);
    d->nudge();
}

void TransferEngine::retire(CURLSH* share)
{
    {
        std::lock_guard lock(d->mutex);
        d->retired.push_back(share);
    }
    d->pending.store(true);
    d->nudge();
}

void TransferEngine::loop()
{
    State& e = *d;
    for (;;) {
        if (e.pending.exchange(false, std::memory_order_acquire))
            e.takeSubmissions();
        if (!e.perform())
            continue;
        e.readEnded();
        const auto now = Clock::now();
        // Idle, the thread sleeps until a submission or a cancel wakes it.
        int pollMs = 600000;
        const bool moved = e.scanRunning(now, pollMs);
        e.settleOrigins();
        e.retryWaiting(now, pollMs);
        if (moved || e.pending.load(std::memory_order_acquire))
            continue;
        e.sleep(pollMs);
    }
}

void TransferEngine::State::takeSubmissions()
{
    applyRequests();
    {
        std::lock_guard lock(mutex);
        fresh.swap(incoming);
    }
    for (auto& [t, after] : fresh)
        early.submitted(t, after);
    fresh.clear();
}

bool TransferEngine::State::perform()
{
    int runningCount = 0;
    const CURLMcode rc = curl_multi_perform(multi, &runningCount);
    if (rc == CURLM_OK)
        return true;
    // Nothing in the multi handle can go on: every transfer ends now with the
    // reason, rather than waiting for its time-out.
    const QString why = QStringLiteral("Chyba knihovny libcurl: %1").arg(QString::fromUtf8(curl_multi_strerror(rc)));
    ended.clear();
    for (auto& [easy, t] : running) {
        t->Fail(why);
        t->Terminate();
        ended.push_back(easy);
    }
    for (CURL* easy : ended)
        end(easy, CURLE_OK, false);
    return false;
}

void TransferEngine::State::readEnded()
{
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
        if (msg->msg == CURLMSG_DONE)
            end(msg->easy_handle, msg->data.result, false);
}

bool TransferEngine::State::scanRunning(Clock::time_point now, int& pollMs)
{
    ended.clear();
    due.clear();
    for (auto& [easy, t] : running) {
        if (t->Terminated() || t->StalledAt(now)) {
            ended.push_back(easy);
            continue;
        }
        t->FlushProgress(now);
        pollMs = std::min(pollMs, t->PollMs());
        due.push_back(t);
    }
    // Started after the scan: starting changes `running`.
    bool startedEarly = false;
    for (auto& t : due)
        startedEarly |= early.startIfDue(t, now);
    due.clear();
    for (CURL* easy : ended) {
        const bool stalled = !running.at(easy)->Terminated();
        end(easy, CURLE_OK, stalled);
    }
    return startedEarly || !ended.empty();
}

void TransferEngine::State::settleOrigins()
{
    for (auto& [key, o] : origins) {
        if (o.probe && o.probe->GotHeader()) {
            settle(o.probe, false);
        } else if (o.probe && !o.connected && o.probe->Connected()) {
            // Its connection is made and its protocol agreed: the others join
            // it as streams, or open their own over HTTP/1.1.
            o.connected = true;
            release(o);
        }
        // A transfer cancelled while it waits for the probe ends now.
        for (auto it = o.held.begin(); it != o.held.end();) {
            if ((*it)->Terminated()) {
                auto t = std::move(*it);
                it = o.held.erase(it);
                cancelled(t);
            } else {
                ++it;
            }
        }
    }
}

void TransferEngine::State::retryWaiting(Clock::time_point now, int& pollMs)
{
    for (size_t i = 0; i < waiting.size();) {
        auto& t = waiting[i];
        if (t->Terminated() || t->WaitUntil() <= now) {
            auto ready = std::move(t);
            waiting.erase(waiting.begin() + ptrdiff_t(i));
            if (ready->Terminated())
                cancelled(ready);
            else
                start(ready);
            continue;
        }
        pollMs = std::min<int>(pollMs, int(duration_cast<milliseconds>(t->WaitUntil() - now).count()) + 1);
        ++i;
    }
}

void TransferEngine::State::sleep(int pollMs)
{
    if (running.empty() && waiting.empty()) {
        // The next image of a series usually follows within two hundred
        // microseconds (the window renames the file, updates its row and
        // submits the next): waiting awake for it saves a wake-up through
        // the kernel.
        const auto until = Clock::now() + microseconds(300);
        while (!pending.load(std::memory_order_acquire) && Clock::now() < until)
            std::this_thread::yield();
        if (pending.load(std::memory_order_acquire))
            return;
    }
    sleeping.store(true);
    if (pending.load()) {
        sleeping.store(false);
        return;
    }
    if (curl_multi_poll(multi, nullptr, 0, pollMs, nullptr) != CURLM_OK) {
        // Cannot wait on the sockets: look again shortly rather than spin.
        std::this_thread::sleep_for(milliseconds(std::min(pollMs, 10)));
    }
    sleeping.store(false);
}

void TransferEngine::State::release(Origin& o)
{
    auto held = std::move(o.held);
    o.held.clear();
    for (auto& t : held)
        start(t);
}

void TransferEngine::State::finish(const std::shared_ptr<THTTPGetThread>& t)
{
    early.ended(t);
    t->Complete();
}

void TransferEngine::State::cancelled(const std::shared_ptr<THTTPGetThread>& t)
{
    early.cancelled(t);
    t->Cancelled();
}

void TransferEngine::State::follow(const std::shared_ptr<THTTPGetThread>& t, THTTPGetThread::Next next)
{
    switch (next) {
    case THTTPGetThread::Next::Done:
        finish(t);
        break;
    case THTTPGetThread::Next::Again:
        start(t);
        break;
    case THTTPGetThread::Next::Wait:
        waiting.push_back(t);
        break;
    }
}

void TransferEngine::State::settle(THTTPGetThread* t, bool failed)
{
    // The probe has its answer, or has ended without one. `failed`: its
    // attempt reached no server (refused, no handshake, timed out), so the
    // held ones, which would have gone to the same server, fail with it now
    // instead of each taking the probe's place and its wait in turn.
    auto it = origins.find(t->Origin());
    if (it == origins.end() || it->second.probe != t)
        return;
    Origin& o = it->second;
    o.probe = nullptr;
    o.connected = false;
    if (t->GotHeader())
        o.mux = t->Http2() ? Origin::Yes : Origin::No;
    if (!failed || t->GotHeader() || t->Terminated()) {
        release(o);
        return;
    }
    auto held = std::move(o.held);
    o.held.clear();
    const QString why = t->ErrorText();
    for (auto& h : held)
        follow(h, h->FailAlong(why, t->LastTransient()));
}

bool TransferEngine::State::joinOrigin(const std::shared_ptr<THTTPGetThread>& t, bool& pipewait, Origin*& origin)
{
    Origin& o = origins[t->Origin()];
    origin = &o;
    if (o.active == 0 && !o.probe && Clock::now() - o.idleSince > seconds(2))
        o.mux = Origin::Unknown;
    if (o.mux == Origin::Unknown) {
        if (o.probe && o.probe != t.get() && !o.connected) {
            o.held.push_back(t);
            return false;
        }
        if (!o.probe || o.probe == t.get()) {
            o.probe = t.get();
            o.connected = false;
        }
    }
    pipewait = o.mux != Origin::No;
    return true;
}

void TransferEngine::State::start(const std::shared_ptr<THTTPGetThread>& t)
{
    bool pipewait = false;
    Origin* origin = nullptr;
    if (t->Secure() && !t->Terminated() && !joinOrigin(t, pipewait, origin))
        return;
    CURL* easy = takeFor(*t);
    if (!easy || !t->BeginAttempt(easy, pipewait)) {
        if (easy)
            giveBackFrom(*t, easy);
        else
            t->Fail(QStringLiteral("Knihovnu libcurl nelze spustit"));
        settle(t.get(), false);
        finish(t);
        return;
    }
    if (const CURLMcode rc = curl_multi_add_handle(multi, easy); rc != CURLM_OK) {
        t->Fail(QStringLiteral("Knihovna libcurl nepřijala přenos: %1").arg(QString::fromUtf8(curl_multi_strerror(rc))));
        giveBackFrom(*t, easy);
        settle(t.get(), false);
        finish(t);
        return;
    }
    running.emplace(easy, t);
    if (origin)
        ++origin->active;
}

void TransferEngine::State::end(CURL* easy, CURLcode result, bool stalled)
{
    auto it = running.find(easy);
    if (it == running.end())
        return;
    std::shared_ptr<THTTPGetThread> t = std::move(it->second);
    running.erase(it);
    // A handle the multi handle would not let go may still be in use: it is
    // never reused (nor freed, which could touch it again).
    const bool removed = curl_multi_remove_handle(multi, easy) == CURLM_OK;
    const THTTPGetThread::Next next = t->EndAttempt(result, stalled);
    // Settled while this transfer still counts as running: the held ones it
    // releases must find what it learnt, not an origin that looks idle.
    settle(t.get(), next != THTTPGetThread::Next::Again && t->Unreached());
    if (t->Secure()) {
        auto o = origins.find(t->Origin());
        if (o != origins.end() && --o->second.active == 0)
            o->second.idleSince = Clock::now();
    }
    if (removed)
        giveBackFrom(*t, easy);
    follow(t, next);
}
