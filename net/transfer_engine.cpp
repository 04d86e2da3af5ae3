#include "net/transfer_engine.h"

#include "net/failure_reason.h"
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
        // A wake-up that fails (a broken wake-up pipe) leaves the thread to
        // its poll's time-out: nothing better can be done from here.
        if (sleeping.load())
            (void)curl_multi_wakeup(multi);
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

    std::function<void(const std::shared_ptr<THTTPGetThread>&)> start;
    auto release = [&e, &start](State::Origin& o) {
        auto held = std::move(o.held);
        o.held.clear();
        for (auto& t : held)
            start(t);
    };
    // An image asked for early whose predecessor failed is parked rather
    // than started: whether the series goes on is the owner's to say. True
    // when parked; a cancelled one, or one its owner took over meanwhile,
    // starts (and ends at once if cancelled).
    auto parkOrStart = [&start](const std::shared_ptr<THTTPGetThread>& t, bool afterFailure) {
        if (afterFailure && !t->Terminated() && t->Park())
            return true;
        start(t);
        return false;
    };
    // A transfer is over for the engine: the images asked for after it go
    // on, decided before its end is reported. Those behind a parked one are
    // parked too: none may run before the one ahead of it. One started early
    // beside it that has ended already lets its own next go only now: never
    // more than one image runs ahead of the oldest one still running.
    // `next` goes on after `prev` has ended, with its pace to judge by.
    auto goOn = [&parkOrStart](const std::shared_ptr<THTTPGetThread>& next, const THTTPGetThread& prev, bool failed) {
        next->SetPrevPace(prev.LastPace());
        return parkOrStart(next, failed);
    };
    std::function<void(const std::shared_ptr<THTTPGetThread>&, bool)> releaseNext;
    releaseNext = [&goOn, &releaseNext](const std::shared_ptr<THTTPGetThread>& t, bool failed) {
        for (std::shared_ptr<THTTPGetThread> prev = t, next = t->TakeNext(); next && goOn(next, *prev, failed);
             prev = next, next = next->TakeNext()) {
        }
        auto f = t->TakeFollower();
        if (!f)
            return;
        // Started beside it before its pace was known: it is now.
        f->SetPrevPace(t->LastPace());
        if (f->Completed())
            releaseNext(f, failed || !f->Succeeded() || f->Terminated());
        else if (failed)
            f->SetPrevFailed();
    };
    auto finish = [&releaseNext](const std::shared_ptr<THTTPGetThread>& t) {
        // Started early and ended before the one ahead of it: that one's end
        // releases what follows.
        if (!t->PrevRunning())
            releaseNext(t, !t->Succeeded() || t->Terminated() || t->PrevFailed());
        t->Complete();
    };
    auto cancelled = [&releaseNext](const std::shared_ptr<THTTPGetThread>& t) {
        releaseNext(t, true);
        t->Cancelled();
    };
    // Ends a transfer with what its attempt came to.
    auto follow = [&e, &start, &finish](const std::shared_ptr<THTTPGetThread>& t, THTTPGetThread::Next next) {
        switch (next) {
        case THTTPGetThread::Next::Done:
            finish(t);
            break;
        case THTTPGetThread::Next::Again:
            start(t);
            break;
        case THTTPGetThread::Next::Wait:
            e.waiting.push_back(t);
            break;
        }
    };
    // The probe has its answer, or has ended without one. `failed`: its
    // attempt reached no server (refused, no handshake, timed out), so the
    // held ones, which would have gone to the same server, fail with it now
    // instead of each taking the probe's place and its wait in turn.
    auto settle = [&e, &release, &follow](THTTPGetThread* t, bool failed) {
        auto it = e.origins.find(t->Origin());
        if (it == e.origins.end() || it->second.probe != t)
            return;
        State::Origin& o = it->second;
        o.probe = nullptr;
        o.connected = false;
        if (t->GotHeader())
            o.mux = t->Http2() ? State::Origin::Yes : State::Origin::No;
        if (!failed || t->GotHeader() || t->Terminated()) {
            release(o);
            return;
        }
        auto held = std::move(o.held);
        o.held.clear();
        const QString why = t->ErrorText();
        for (auto& h : held)
            follow(h, h->FailAlong(why, t->LastTransient()));
    };

    start = [&e, &settle, &finish](const std::shared_ptr<THTTPGetThread>& t) {
        bool pipewait = false;
        State::Origin* origin = nullptr;
        if (t->Secure() && !t->Terminated()) {
            State::Origin& o = e.origins[t->Origin()];
            origin = &o;
            if (o.active == 0 && !o.probe && std::chrono::steady_clock::now() - o.idleSince > std::chrono::seconds(2))
                o.mux = State::Origin::Unknown;
            if (o.mux == State::Origin::Unknown) {
                if (o.probe && o.probe != t.get() && !o.connected) {
                    o.held.push_back(t);
                    return;
                }
                if (!o.probe || o.probe == t.get()) {
                    o.probe = t.get();
                    o.connected = false;
                }
            }
            pipewait = o.mux != State::Origin::No;
        }
        CURL* easy = e.takeFor(*t);
        if (!easy || !t->BeginAttempt(easy, pipewait)) {
            if (easy)
                e.giveBackFrom(*t, easy);
            else
                t->Fail(reason_for(Failure::LibraryNotStarted));
            settle(t.get(), false);
            finish(t);
            return;
        }
        if (const CURLMcode rc = curl_multi_add_handle(e.multi, easy); rc != CURLM_OK) {
            t->Fail(reason_transfer_refused(rc));
            e.giveBackFrom(*t, easy);
            settle(t.get(), false);
            finish(t);
            return;
        }
        e.running.emplace(easy, t);
        if (origin)
            ++origin->active;
    };

    auto end = [&e, &settle, &follow](CURL* easy, CURLcode result, bool stalled) {
        auto it = e.running.find(easy);
        if (it == e.running.end())
            return;
        std::shared_ptr<THTTPGetThread> t = std::move(it->second);
        e.running.erase(it);
        // A handle the multi handle would not let go may still be in use:
        // it is never reused (nor freed, which could touch it again).
        const bool removed = curl_multi_remove_handle(e.multi, easy) == CURLM_OK;
        const THTTPGetThread::Next next = t->EndAttempt(result, stalled);
        // Settled while this transfer still counts as running: the held ones it
        // releases must find what it learnt, not an origin that looks idle.
        settle(t.get(), next != THTTPGetThread::Next::Again && t->Unreached());
        if (t->Secure()) {
            auto o = e.origins.find(t->Origin());
            if (o != e.origins.end() && --o->second.active == 0)
                o->second.idleSince = std::chrono::steady_clock::now();
        }
        if (removed)
            e.giveBackFrom(*t, easy);
        follow(t, next);
    };

    std::vector<State::Submitted> fresh;
    std::vector<CURL*> ended;
    std::vector<std::shared_ptr<THTTPGetThread>> early;
    for (;;) {
        if (e.pending.exchange(false, std::memory_order_acquire)) {
            e.applyRequests();
            {
                std::lock_guard lock(e.mutex);
                fresh.swap(e.incoming);
            }
            for (auto& [t, after] : fresh) {
                if (!after || after->Dropped())
                    start(t);   // dropped with it: it ends at once
                else if (!after->Parked() && (!after->Completed() || after->PrevRunning()))
                    after->SetNext(t);
                else
                    goOn(t, *after, after->Parked() || !after->Succeeded());
            }
            fresh.clear();
        }

        int runningCount = 0;
        if (const CURLMcode rc = curl_multi_perform(e.multi, &runningCount); rc != CURLM_OK) {
            // Nothing in the multi handle can go on: every transfer ends now
            // with the reason, rather than waiting for its time-out.
            const QString why = reason_engine_failed(rc);
            ended.clear();
            for (auto& [easy, t] : e.running) {
                t->Fail(why);
                t->Terminate();
                ended.push_back(easy);
            }
            for (CURL* easy : ended)
                end(easy, CURLE_OK, false);
            continue;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(e.multi, &queued))
            if (msg->msg == CURLMSG_DONE)
                end(msg->easy_handle, msg->data.result, false);

        // Cancels, stalls and bytes not yet shown.
        const auto now = Clock::now();
        // Idle, the thread sleeps until a submission or a cancel wakes it.
        int pollMs = 600000;
        ended.clear();
        for (auto& [easy, t] : e.running) {
            if (t->Terminated() || t->StalledAt(now)) {
                ended.push_back(easy);
                continue;
            }
            t->FlushProgress(now);
            pollMs = std::min(pollMs, t->PollMs());
            if (t->HasNext() && !t->PrevRunning() && !t->PrevFailed() && t->WantsNext(now))
                early.push_back(t);
        }
        const bool startedEarly = !early.empty();
        for (auto& t : early) {
            auto next = t->TakeNext();
            next->SetPrev(t);
            next->SetPrevPace(t->LastPace());
            t->SetFollower(next);
            start(next);
        }
        early.clear();
        for (CURL* easy : ended) {
            const bool stalled = !e.running.at(easy)->Terminated();
            end(easy, CURLE_OK, stalled);
        }
        for (auto& [key, o] : e.origins) {
            if (o.probe && o.probe->GotHeader()) {
                settle(o.probe, false);
            } else if (o.probe && !o.connected && o.probe->Connected()) {
                // Its connection is made and its protocol agreed: the others
                // join it as streams, or open their own over HTTP/1.1.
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
        for (size_t i = 0; i < e.waiting.size();) {
            auto& t = e.waiting[i];
            if (t->Terminated() || t->WaitUntil() <= now) {
                auto ready = std::move(t);
                e.waiting.erase(e.waiting.begin() + ptrdiff_t(i));
                if (ready->Terminated()) {
                    cancelled(ready);
                } else {
                    start(ready);
                }
                continue;
            }
            pollMs = std::min<int>(pollMs, int(duration_cast<milliseconds>(t->WaitUntil() - now).count()) + 1);
            ++i;
        }
        if (!ended.empty() || startedEarly || e.pending.load(std::memory_order_acquire))
            continue;
        if (e.running.empty() && e.waiting.empty()) {
            // The next image of a series usually follows within two hundred
            // microseconds (the window renames the file, updates its row and
            // submits the next): waiting awake for it saves a wake-up through
            // the kernel.
            const auto until = Clock::now() + microseconds(300);
            while (!e.pending.load(std::memory_order_acquire) && Clock::now() < until)
                std::this_thread::yield();
            if (e.pending.load(std::memory_order_acquire))
                continue;
        }
        e.sleeping.store(true);
        if (e.pending.load()) {
            e.sleeping.store(false);
            continue;
        }
        if (curl_multi_poll(e.multi, nullptr, 0, pollMs, nullptr) != CURLM_OK) {
            // Cannot wait on the sockets: look again shortly rather than spin.
            std::this_thread::sleep_for(milliseconds(std::min(pollMs, 10)));
        }
        e.sleeping.store(false);
    }
}
