#pragma once
// One transfer: its settings and request, its libcurl callbacks, and its
// attempts, whose parts are small classes of their own (the response's head,
// the body as it arrives and its verdict, the clock, the retries, the probe,
// the progress reports, the hand-over to the main thread). The engine thread
// drives it; the main thread only cancels it and takes its result.

#include <QString>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "job/failure_reason.h"
#include "net/attempt_history.h"
#include "net/attempt_timing.h"
#include "net/body_verdict.h"
#include "net/early_request.h"
#include "net/easy_attempt.h"
#include "net/probe_state.h"
#include "net/progress_report.h"
#include "net/received_body.h"
#include "net/request_address.h"
#include "net/response_head.h"
#include "net/transfer_hand_over.h"
#include "net/transfer_outcome.h"
#include "net/transfer_settings.h"

class THTTPGet;
class TransferSeries;

class THTTPGetThread : public std::enable_shared_from_this<THTTPGetThread> {
public:
    using Clock = std::chrono::steady_clock;

    THTTPGetThread(std::shared_ptr<const TransferSettings> settings, TransferRequest request);
    ~THTTPGetThread();

    // ---- engine thread ----
    // What follows an attempt.
    enum class Next { Done, Again, Wait };
    // Sets up `easy` for the next attempt; false when the transfer cannot
    // start at all (it is then done, with its reason recorded).
    // `pipewait`: wait for a connection that may multiplex rather than open one.
    bool BeginAttempt(CURL* easy, bool pipewait);
    // Scheme, host and port of the address; empty when it is not valid.
    const std::string& Origin() const { return m_address.origin(); }
    bool Secure() const { return m_address.secure(); }
    // Whether the current attempt has a response yet, and of which version.
    bool GotHeader() const { return m_head.got(); }
    // Whether the current attempt has its connection (and its TLS handshake).
    bool Connected() const { return m_timing.sent(); }
    bool Http2() const { return m_head.http2(); }
    // Whether the transfer's handle takes a job's share, and is not pooled.
    bool OwnShare() const { return bool(m_settings->Cookies); }
    // A handle of its own, never pooled: one with a job's cookies (reset keeps
    // a handle's share and cookie engine), or with a read buffer sized to a
    // rate limit (libcurl refuses a new size while a used handle keeps its
    // buffer).
    bool OwnHandle() const { return OwnShare() || m_settings->MaxRecvSpeed > 0; }
    // The attempt on the easy handle has ended (already out of the multi
    // handle). `stalled`: no byte came for StallTimeoutMs.
    Next EndAttempt(CURLcode result, bool stalled);
    // Ends a transfer that never got its own attempt (it waited for another
    // one to the same server, which could not reach it) as if its attempt had
    // failed for the same reason: a further attempt follows when allowed.
    Next FailAlong(const FailureReason& why, bool transient);
    // Whether the last failed attempt was worth another.
    bool LastTransient() const { return m_history.lastTransient(); }
    // The last attempt made no connection to the server (refused, no
    // handshake, timed out while connecting).
    bool Unreached() const { return m_history.unreached(); }
    // Its host is down: no attempt is worth making (net/host_health.h).
    bool HostDown() const;
    // Its host is paused: the attempt waits until then (WaitUntil()).
    bool HoldForHost(Clock::time_point now);
    // Time of the next attempt, after EndAttempt returned Wait.
    Clock::time_point WaitUntil() const { return m_history.waitUntil(); }
    bool StalledAt(Clock::time_point now) const;
    // How often the engine must look at this transfer while it runs.
    int PollMs() const;
    // Reports bytes that arrived just before the server went quiet.
    void FlushProgress(Clock::time_point now);
    // Queues the outcome for the main thread; the engine lets go afterwards.
    void Complete();
    bool Completed() const { return m_outcome.completed(); }
    // What the early-request rule judges this transfer's pace by.
    PaceFigures Figures(Clock::time_point now) const;
    // Its place among the images asked for early (net/early_request.h).
    EarlyLink link;

    // ---- any thread ----
    // Ends the transfer as soon as the engine sees it.
    void Terminate();
    bool Terminated() const { return m_terminated.load(); }
    bool Succeeded() const { return m_succeeded.load(); }
    // Records why the transfer failed; the first reason of an attempt stays.
    void Fail(FailureReason why);
    // Engine thread: ends a transfer that waits for its next attempt.
    void Cancelled();
    // Why it failed; none while it has not.
    FailureReason Reason() const { return m_handOver.reason(); }
    // Removes the temporary file if one exists, now.
    void DiscardTemp() { m_handOver.discard(); }

    // ---- main thread ----
    // The last report that reached the main thread while it ran: a transfer
    // asked for early reports to nobody until it is taken over, and a server
    // that pauses then sends no news to report again.
    struct Delivered {
        qint64 total = -1;
        qint64 readed = 0;
    };
    Delivered LastDelivered() const { return m_delivered; }

    // ---- main thread, after the completion arrived ----
    const QString& FileName() const { return m_request.FileName; }
    const QString& URL() const { return m_request.URL; }
    const QString& Referer() const { return m_request.Referer; }
    qint64 Number() const { return m_request.Number; }
    // Where the body came from after redirects, and its fingerprint.
    const QString& FinalURL() const { return m_outcome.finalUrl(); }
    quint64 BodyFingerprint() const { return m_body.fingerprint(); }
    // The final response's Last-Modified when the settings keep it; -1 otherwise.
    std::time_t ServerTime() const;
    // The progress its completion reports: total (-1 unknown) and bytes.
    bool HasFinalReport() const { return m_progress.hasFinal(); }
    qint64 FinalTotal() const { return m_head.knownLength(); }
    qint64 FinalReaded() const { return m_body.wire(); }
    qint64 FileSize() const { return m_body.written(); }
    const QString& ContentType() const { return m_outcome.contentType(); }
    // The final answer's validators, and whether it said the image is not
    // there (404, 410, a page in its place) rather than failing otherwise.
    const std::string& ETag() const { return m_head.etag(); }
    const std::string& LastModified() const { return m_head.lastModified(); }
    bool Missing() const { return m_head.status() == 404 || m_head.status() == 410 || m_verdict.page(); }
    int ConnectionsOpened() const { return m_history.connects(); }
    bool Probing() const { return m_request.Probe; }
    // A probe's final status, after redirects, and whether it had to be a GET.
    long ProbeStatus() const { return m_probe.status(); }
    bool ProbeUsedGet() const { return m_probe.usesGet(); }
    // The finished body, waiting to be moved over the target; its descriptor
    // still holds the lock and is closed by the caller after the rename.
    std::string TakeTempPath() { return m_handOver.takePath(); }
    int TakeTempFd() { return m_handOver.takeFd(); }

    // Main thread only: the component that receives this worker's events, or
    // null; before one takes it over, the series that asked for it early.
    THTTPGet* Owner = nullptr;
    std::weak_ptr<TransferSeries> Series;

    // Counts transfers between FetchToFile and their completion being queued.
    static void LiveAdd(int d);
    // Waits, at most `limit`, until every transfer of the process has ended.
    static bool WaitAllEnded(std::chrono::milliseconds limit);

private:
    // The probe's own parts (http_probe.cpp).
    bool BeginProbe(CURL* easy);
    size_t ProbeWrite(size_t len);
    Next EndProbe(CURLcode result, bool stalled, long status, bool dropped);

    // The attempt afresh: nothing of the one before counts.
    void ResetAttempt();
    // What the easy handle tells of the attempt that ended; records its
    // connections and whether the server was reached at all.
    struct AttemptFacts {
        long status = 0;
        long connects = 0;
    };
    AttemptFacts ReadAttempt(CURLcode result, bool stalled);
    // Tells the settings' observer and the hosts' health of the attempt.
    void NoteAttempt(long status);
    // The connection broke before any byte of the response.
    bool DroppedBeforeAnswer(CURLcode result) const;
    // The request goes once more, on a new connection (see the definition).
    bool ResendFresh(const AttemptFacts& facts, bool stalled, bool dropped) const;
    // Every option of the attempt; false (with the reason) when libcurl refuses one.
    bool SetOptions(CURL* easy, bool pipewait);
    bool SetRateLimit(CURL* easy);
    // What the attempt came to: true for a whole body; `transient` whether
    // another attempt could change a failure.
    bool Judge(CURLcode result, bool stalled, long status, bool& transient);
    bool CheckResponse();
    // Neither a length, chunks nor HTTP/2 framing tell where the body ends.
    bool LengthUnknown() const;
    // The received body is a whole picture, or at least no text in place of
    // one (http_get_check.cpp); false with the reason recorded.
    bool CheckPicture(bool& transient);
    Next AfterFailure(bool transient);
    // A job's cookies: its share handle, with the cookie engine on.
    bool JoinCookies(CURL* easy);
    int StallLimitMs() const;
    static int RequestSentCallback(void* self, char*, char*, int, int);
    bool OpenTemp();
    // The first byte of the body: the response is judged, its round trip taken.
    void StartBody();
    size_t WriteBody(const char* data, size_t len);
    void PostProgress(qint64 total, qint64 readed);
    static size_t HeaderCallback(char* data, size_t size, size_t n, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t n, void* self);
    static int ProgressCallback(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);

    // Never changed: the shared settings, what is asked for and where.
    std::shared_ptr<const TransferSettings> m_settings;
    TransferRequest m_request;
    RequestAddress m_address;
    // Any thread.
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_succeeded{false};
    // Engine thread: the attempt in progress and the ones before it.
    EasyAttempt m_easy;
    AttemptHistory m_history;
    AttemptTiming m_timing;
    ResponseHead m_head;
    BodyVerdict m_verdict;
    ReceivedBody m_body;
    ProbeState m_probe;
    // Engine thread, then read by the main thread after the completion.
    TransferOutcome m_outcome;
    ProgressReport m_progress;
    TransferHandOver m_handOver;
    Delivered m_delivered;   // main thread only
};
