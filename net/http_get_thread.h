#pragma once
// One transfer: its settings, its libcurl callbacks, the temporary file it
// writes, its retries, and what it reports to the main thread. The engine
// thread drives it; the main thread only cancels it and takes its result.

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "job/failure_reason.h"
#include "net/body_hash.h"
#include "net/early_request.h"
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
    const std::string& Origin() const { return m_origin; }
    bool Secure() const { return m_secure; }
    // Whether the current attempt has a response yet, and of which version.
    bool GotHeader() const { return m_gotHeader; }
    // Whether the current attempt has its connection (and its TLS handshake).
    bool Connected() const { return m_requestSent; }
    bool Http2() const { return m_http2; }
    // Whether the transfer's handle takes a job's share, and is not pooled.
    bool OwnShare() const { return bool(s.Cookies); }
    // A handle of its own, never pooled: one with a job's cookies (reset keeps
    // a handle's share and cookie engine), or with a read buffer sized to a
    // rate limit (libcurl refuses a new size while a used handle keeps its
    // buffer).
    bool OwnHandle() const { return OwnShare() || s.MaxRecvSpeed > 0; }
    // The attempt on the easy handle has ended (already out of the multi
    // handle). `stalled`: no byte came for StallTimeoutMs.
    Next EndAttempt(CURLcode result, bool stalled);
    // Ends a transfer that never got its own attempt (it waited for another
    // one to the same server, which could not reach it) as if its attempt had
    // failed for the same reason: a further attempt follows when allowed.
    Next FailAlong(const FailureReason& why, bool transient);
    // Whether the last failed attempt was worth another.
    bool LastTransient() const { return m_lastTransient; }
    // The last attempt made no connection to the server (refused, no
    // handshake, timed out while connecting).
    bool Unreached() const { return m_unreached; }
    // Time of the next attempt, after EndAttempt returned Wait.
    Clock::time_point WaitUntil() const { return m_waitUntil; }
    bool StalledAt(Clock::time_point now) const;
    // How often the engine must look at this transfer while it runs.
    int PollMs() const;
    // Reports bytes that arrived just before the server went quiet.
    void FlushProgress(Clock::time_point now);
    // Queues the outcome for the main thread; the engine lets go afterwards.
    void Complete();
    bool Completed() const { return m_completed; }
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
    FailureReason Reason() const;
    // Removes the temporary file if one exists, now.
    void DiscardTemp();

    // ---- main thread, after the completion arrived ----
    const QString& FileName() const { return r.FileName; }
    const QString& URL() const { return r.URL; }
    const QString& Referer() const { return r.Referer; }
    qint64 Number() const { return r.Number; }
    // Where the body came from after redirects, and its fingerprint.
    const QString& FinalURL() const { return m_finalUrl; }
    quint64 BodyFingerprint() const { return m_fingerprint; }
    // The final response's Last-Modified when the settings keep it; -1 otherwise.
    std::time_t ServerTime() const;
    // The progress its completion reports: total (-1 unknown) and bytes.
    bool HasFinalReport() const { return m_finalReport; }
    qint64 FinalTotal() const { return ReportTotal(); }
    qint64 FinalReaded() const { return m_wire; }
    qint64 FileSize() const { return m_written; }
    const QString& ContentType() const { return m_contentType; }
    // The final answer's validators, and whether it said the image is not
    // there (404, 410, a page in its place) rather than failing otherwise.
    const std::string& ETag() const { return m_etag; }
    const std::string& LastModified() const { return m_lastModified; }
    bool Missing() const { return m_status == 404 || m_status == 410 || m_page; }
    int ConnectionsOpened() const { return m_connects; }
    bool Probing() const { return r.Probe; }
    // A probe's final status, after redirects, and whether it had to be a GET.
    long ProbeStatus() const { return m_probeStatus; }
    bool ProbeUsedGet() const { return m_probeGet; }
    // The finished body, waiting to be moved over the target; its descriptor
    // still holds the lock and is closed by the caller after the rename.
    std::string TakeTempPath();
    int TakeTempFd();

    // Main thread only: the component that receives this worker's events, or
    // null; before one takes it over, the series that asked for it early.
    THTTPGet* Owner = nullptr;
    std::weak_ptr<TransferSeries> Series;
    // A progress report is queued and not yet delivered: set by the worker,
    // cleared by the main thread.
    std::atomic<bool> ReportPending{false};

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
    // Every option of the attempt; false (with the reason) when libcurl refuses one.
    bool SetOptions(CURL* easy, bool pipewait);
    bool SetRateLimit(CURL* easy);
    // What the attempt came to: true for a whole body; `transient` whether
    // another attempt could change a failure.
    bool Judge(CURLcode result, bool stalled, long status, bool& transient);
    bool CheckResponse();
    // The received body is a whole picture, or at least no text in place of
    // one (http_get_check.cpp); false with the reason recorded.
    bool CheckPicture(bool& transient);
    Next AfterFailure(bool transient);
    // A job's cookies: its share handle, with the cookie engine on.
    bool JoinCookies(CURL* easy);
    long LimitedReadBuffer() const;
    int StallLimitMs() const;
    static int RequestSentCallback(void* self, char*, char*, int, int);
    QByteArrayList HeaderLines() const;
    bool OpenTemp();
    void DropAttemptFile();
    void PostProgress(qint64 total, qint64 readed);
    qint64 ReportTotal() const;
    static size_t HeaderCallback(char* data, size_t size, size_t n, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t n, void* self);
    static int ProgressCallback(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);

    std::shared_ptr<const TransferSettings> m_settings;
    const TransferSettings& s;   // the shared settings, never changed
    TransferRequest r;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_succeeded{false};

    // Engine thread: the attempt in progress.
    CURL* m_easy = nullptr;
    QByteArray m_url;
    std::string m_origin;
    QString m_host;
    bool m_secure = false;
    curl_slist* m_headers = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    int m_attempt = 0;           // further attempts made after transient failures
    bool m_freshTried = false;   // the request was sent again on a new connection
    bool m_fresh = false;        // the next attempt must not reuse a connection
    Clock::time_point m_waitUntil;
    // Of the current response (a redirect starts a new one).
    bool m_http2 = false;
    bool m_haveLength = false;
    bool m_badLength = false;
    bool m_chunked = false;
    qint64 m_length = -1;
    std::optional<int64_t> m_retryAfterMs;
    bool m_gotHeader = false;
    // Of the body.
    bool m_checked = false;
    bool m_gotBody = false;
    bool m_accepted = false;
    bool m_statusRejected = false;   // a non-2xx answer: its page is read and dropped
    bool m_permanent = false;        // nothing another attempt could change
    bool m_lastTransient = false;
    bool m_completed = false;
    long m_status = 0;                   // of the current response
    std::string m_etag;                  // of the current response
    std::string m_lastModified;
    bool m_page = false;                 // a web page came in place of the picture
    Clock::time_point m_firstByte;       // of the body
    int64_t m_roundTripUs = 0;           // request sent to first byte of the answer
    bool m_unreached = false;
    qint64 m_discarded = 0;
    qint64 m_written = 0;            // decoded bytes in the file
    qint64 m_wire = 0;               // bytes received, before decoding
    qint64 m_reported = -1;
    bool m_finalReport = false;
    Clock::time_point m_lastActivity;
    bool m_requestSent = false;   // the attempt has its connection
    Clock::time_point m_lastReport;
    int m_connects = 0;
    QString m_contentType;
    BodyHash m_hash;
    quint64 m_fingerprint = 0;
    QString m_finalUrl;
    // Of a probe.
    bool m_probeGet = false;
    bool m_probeCut = false;   // the body was cut after its first bytes, on purpose
    long m_probeStatus = 0;

    mutable std::mutex m_mutex;   // guards m_tempPath, m_reason, m_fd hand-over
    int m_fd = -1;
    std::string m_tempPath;
    FailureReason m_reason;
};
