#pragma once
// The transfer engine's own state, shared by its files: the multi handle and
// its pool, the submissions, the transfers running or waiting, and what is
// known of each https server. Engine thread only, except where it says.

#include "net/early_request.h"
#include "net/http_get_thread.h"
#include "net/transfer_engine.h"

#include <curl/curl.h>

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine_detail {

// Idle connections kept for the next images: more than a job ever runs at
// once (8), so that none of a job's is closed while it needs it.
constexpr long kKeptConnections = 16;

} // namespace engine_detail

struct TransferEngine::State {
    using Clock = std::chrono::steady_clock;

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
    // A transfer was cancelled: the thread lets go of it before libcurl
    // works on it again, which could send its request once more (libcurl
    // resends a request whose kept connection the server has just closed).
    std::atomic<bool> cancelling{false};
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
    void endCancelled();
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

