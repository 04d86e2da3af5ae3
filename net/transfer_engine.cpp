#include "net/transfer_engine.h"

#include "net/transfer_engine_state.h"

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
    check(curl_multi_setopt(d->multi, CURLMOPT_MAXCONNECTS, engine_detail::kKeptConnections), "CURLMOPT_MAXCONNECTS");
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
    d->cancelling.store(true);
    (void)curl_multi_wakeup(d->multi);   // as in nudge()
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
        if (e.cancelling.exchange(false))
            e.endCancelled();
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
    const FailureReason why = FailureReason::withCode(FailureReason::Kind::EngineFailed, rc);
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

void TransferEngine::State::endCancelled()
{
    ended.clear();
    for (auto& [easy, t] : running)
        if (t->Terminated())
            ended.push_back(easy);
    for (CURL* easy : ended)
        end(easy, CURLE_OK, false);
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

void TransferEngine::State::start(const std::shared_ptr<THTTPGetThread>& t)
{
    // Its host is down: it fails at once, without an attempt of its own.
    if (!t->Terminated() && t->HostDown()) {
        t->Fail(FailureReason::of(Failure::HostDown));
        settle(t.get(), false);
        finish(t);
        return;
    }
    // Its host asked for a pause: the attempt waits with the retries.
    if (!t->Terminated() && t->HoldForHost(Clock::now())) {
        waiting.push_back(t);
        return;
    }
    bool pipewait = false;
    Origin* origin = nullptr;
    if (t->Secure() && !t->Terminated() && !joinOrigin(t, pipewait, origin))
        return;
    CURL* easy = takeFor(*t);
    if (!easy || !t->BeginAttempt(easy, pipewait)) {
        if (easy)
            giveBackFrom(*t, easy);
        else
            t->Fail(FailureReason::of(Failure::LibraryNotStarted));
        settle(t.get(), false);
        finish(t);
        return;
    }
    if (const CURLMcode rc = curl_multi_add_handle(multi, easy); rc != CURLM_OK) {
        t->Fail(FailureReason::withCode(FailureReason::Kind::TransferRefused, rc));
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
