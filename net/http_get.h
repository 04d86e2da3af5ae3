#pragma once
// The fetcher component: downloads URL into FileName on the transfer engine's
// thread and reports progress and the outcome on the main thread.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <deque>
#include <memory>
#include <optional>

class CookieSession;
class THTTPGetThread;

// TotalSize is -1 while the reply's length is unknown (chunked, HTTP/2 without
// a length); Readed counts bytes as they came over the wire.
using TOnProgressEvent = std::function<void(QObject* Sender, qint64 TotalSize, qint64 Readed)>;
// FileName: the path actually written (with the extension from the reply's
// type when ExtensionFromType is set).
using TOnDoneFileEvent = std::function<void(QObject* Sender, const QString& FileName, qint64 FileSize)>;
using TOnDoneStringEvent = std::function<void(QObject* Sender, const QString& Result)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;
// Before waiting waitMs for further attempt `attempt` of `of`.
using TOnRetryEvent = std::function<void(QObject* Sender, int attempt, int of, qint64 waitMs)>;
// A probe's answer: the final status after redirects, and its Content-Type.
using TOnProbeEvent = std::function<void(QObject* Sender, long Status, const QString& ContentType)>;

class THTTPGet : public QObject {
    Q_OBJECT
public:
    explicit THTTPGet(QObject* parent = nullptr);
    // Cancels a running transfer silently and removes its temporary file.
    ~THTTPGet() override;

    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent = QStringLiteral("HTTPGet/1.0");
    bool BinaryData = false;
    QString URL;
    bool UseCache = false;
    QString FileName;
    QString UserName;
    QString Password;
    QString PostQuery;
    QString Referer;   // sent when not empty
    bool WaitThread = false;
    // Nothing may hang: no connection within ConnectTimeoutMs, or no byte for
    // StallTimeoutMs, ends the attempt.
    int ConnectTimeoutMs = 30000;
    int StallTimeoutMs = 60000;
    // Extra trusted certificates (PEM); empty means the system's store only.
    QString CAFile;
    // Further attempts after a transient failure (refused, reset, closed
    // early, timed out, 408/429/500/502/503/504), the first after RetryBaseMs,
    // each wait doubled up to RetryMaxMs; a Retry-After header replaces the
    // wait, capped at RetryAfterMaxMs.
    int Retries = 0;
    int RetryBaseMs = 1000;
    int RetryMaxMs = 30000;
    int RetryAfterMaxMs = 60000;
    // Saves as FileName + the extension the reply's Content-Type implies.
    bool ExtensionFromType = false;
    // Sent with every request, "Name: value" each (checked by the caller).
    // Authorization and Cookie among them never follow a redirect to another host.
    QStringList Headers;
    // The receive rate, bytes/s; 0 is no limit.
    qint64 MaxRecvSpeed = 0;
    // The job's cookies: each host gets its own, and what a server sets is
    // sent back for the rest of the job. None when null.
    std::shared_ptr<CookieSession> Cookies;

    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;   // never raised: every transfer writes a file
    TNotifyEvent OnError;
    TOnRetryEvent OnRetryWait;
    TOnProbeEvent OnProbe;

    // Ignored while a transfer runs. Throws std::runtime_error
    // ("Thread creation error: ...") when no worker can be started.
    // When FetchNext asked for this URL and FileName already, that transfer
    // becomes the running one: its events from then on, its completion even
    // if it has already arrived.
    void FetchToFile();
    // Asks for URL into FileName to start as soon as the transfer before it
    // (the running one, or the one asked for by the last FetchNext) is about
    // to end (a round trip before its last byte), or now when none runs.
    // Nothing of it is reported, and nothing replaces its target, until
    // FetchToFile takes it over, in the order asked; a FetchToFile for
    // anything else, or a Cancel, drops every one.
    void FetchNext();
    // How many are asked for and not yet taken over.
    int AheadCount() const { return int(m_ahead.size()); }
    // The running transfer ends at once in OnError (queued), even if its body
    // is complete or it waits for a further attempt.
    void Cancel();
    // Asks about URL without fetching it, with the settings above (Referer,
    // Retries, the timeouts); FileName is not used and no file is made. The
    // answer comes in OnProbe, a failure (no answer) in OnError. A HEAD
    // request; where the server refuses it (405, 501, a dropped connection),
    // a GET of the first byte. Ignored while a transfer runs.
    void Probe();
    // The probe from the start as that GET: set it after ProbeUsedGet().
    bool RangedProbe = false;
    bool ProbeUsedGet() const { return m_probeUsedGet; }

    bool Busy() const { return Worker != nullptr; }
    bool Succeeded() const { return m_succeeded; }
    // Why the last transfer failed, in Czech for the user ("Spojení odmítnuto").
    QString LastError() const { return m_lastError; }
    // The last transfer's Content-Type; empty when it had none.
    QString ContentType() const { return m_contentType; }
    // New connections the last transfer opened (0: it used a kept one).
    int ConnectionsOpened() const { return m_connectionsOpened; }

private:
    friend class THTTPGetThread;
    void TransferEnded(const std::shared_ptr<THTTPGetThread>& worker);
    void RelayProgress(const std::shared_ptr<THTTPGetThread>& worker, qint64 total, qint64 readed);
    void RelayRetry(const std::shared_ptr<THTTPGetThread>& worker, int attempt, int of, qint64 waitMs);
    void ProbeEnded(const std::shared_ptr<THTTPGetThread>& worker);

    std::shared_ptr<THTTPGetThread> makeWorker(bool probe, bool early);
    void dropAhead();

    std::shared_ptr<THTTPGetThread> Worker;
    struct AheadRetry {
        int attempt = 0;
        int of = 0;
        qint64 waitMs = 0;
    };
    // Asked for early, in the order they will be taken over; the engine runs
    // at most one of them beside the running transfer.
    struct Ahead {
        std::shared_ptr<THTTPGetThread> worker;
        bool ended = false;                 // its completion has arrived
        std::optional<AheadRetry> retry;    // it waits for a further attempt
    };
    Ahead* findAhead(const std::shared_ptr<THTTPGetThread>& worker);
    std::deque<Ahead> m_ahead;
    bool m_succeeded = false;
    QString m_lastError;
    QString m_contentType;
    int m_connectionsOpened = 0;
    bool m_probeNext = false;   // FetchToFile starts a probe
    bool m_probeUsedGet = false;
};
