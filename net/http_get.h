#pragma once
// The fetcher component: downloads URL into FileName on the transfer engine's
// thread and reports progress and the outcome on the main thread.

#include <QObject>
#include <QString>
#include <QStringList>

#include "job/failure_reason.h"
#include "net/transfer_series.h"
#include "net/transfer_settings.h"

#include <functional>
#include <tuple>
#include <memory>
#include <optional>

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

class THTTPGet : public QObject, public TransferSettings {
    Q_OBJECT
public:
    explicit THTTPGet(QObject* parent = nullptr);
    // Cancels a running transfer silently and removes its temporary file.
    ~THTTPGet() override;

    // The published properties of a single transfer are TransferSettings'
    // fields (Agent, AcceptTypes, Headers, …) and these.
    QString URL;
    QString FileName;
    QString Referer;   // sent when not empty
    bool WaitThread = false;
    // Saves as FileName + the extension the reply's Content-Type implies.
    bool ExtensionFromType = false;
    // A job's transfers: its settings, shared read-only, stand for the fields
    // above, and its images asked for early are found by their place in it.
    std::shared_ptr<TransferSeries> Series;
    qint64 Place = 0;
    // The image's serial number, which the Series' placeholder rules judge it
    // by; -1: none, and no placeholder is looked for.
    qint64 Number = -1;

    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;   // never raised: every transfer writes a file
    TNotifyEvent OnError;
    TOnRetryEvent OnRetryWait;
    TOnProbeEvent OnProbe;

    // Ignored while a transfer runs. Throws std::runtime_error
    // ("Thread creation error: ...") when no worker can be started.
    // When the Series has the image at Place asked for already, that
    // transfer becomes the running one: its events from then on, its
    // completion even if it has already arrived. Any other start drops what
    // the Series has asked for.
    void FetchToFile();
    // Asks the Series for the image at Place (URL into FileName) to start as
    // soon as the transfer before it is about to end, or now when none runs.
    // Nothing of it is reported, and nothing replaces its target, until
    // FetchToFile takes it over.
    void FetchNext();
    // The running transfer ends at once in OnError (queued), even if its body
    // is complete or it waits for a further attempt.
    void Cancel();
    // Asks about URL without fetching it, with the settings above (Referer,
    // Retries, the timeouts); FileName is not used and no file is made. The
    // answer comes in OnProbe, a failure (no answer) in OnError. A HEAD
    // request; where the server refuses it (405, 501, a dropped connection,
    // an answer that cannot be read), a GET of the first byte. Ignored while
    // a transfer runs.
    void Probe();
    // The probe from the start as that GET: set it after ProbeUsedGet().
    bool RangedProbe = false;
    bool ProbeUsedGet() const { return m_probeUsedGet; }

    bool Busy() const { return Worker != nullptr; }
    bool Succeeded() const { return m_last.succeeded; }
    // Why the last transfer failed; none when it did not. Its words are
    // words/failure_text's.
    FailureReason LastError() const { return m_last.error; }
    // The last transfer's Content-Type; empty when it had none.
    QString ContentType() const { return m_last.contentType; }
    // The last transfer's ETag and Last-Modified, empty when not sent.
    QString ETag() const { return m_last.etag; }
    QString LastModified() const { return m_last.lastModified; }
    // The last transfer failed because the image is not there (404, 410, a page).
    bool Missing() const { return m_last.missing; }
    // The last transfer's picture was refused as the same as an earlier number's.
    bool PlaceholderCopy() const { return m_last.copy; }
    // New connections the last transfer opened (0: it used a kept one).
    int ConnectionsOpened() const { return m_last.connectionsOpened; }
    // Where the last probe's or transfer's redirects ended.
    QString FinalURL() const { return m_last.finalUrl; }
    // The fingerprint of the last transfer's body; 0 when none was kept.
    quint64 BodyFingerprint() const { return m_last.fingerprint; }
    // The length the last probe's answer announced; -1 when none.
    qint64 ProbeLength() const { return m_last.probeLength; }

private:
    friend class THTTPGetThread;
    void TransferEnded(const std::shared_ptr<THTTPGetThread>& worker);
    void RelayProgress(const std::shared_ptr<THTTPGetThread>& worker, qint64 total, qint64 readed);
    void RelayRetry(const std::shared_ptr<THTTPGetThread>& worker, int attempt, int of, qint64 waitMs);
    void ProbeEnded(const std::shared_ptr<THTTPGetThread>& worker);

    std::shared_ptr<THTTPGetThread> makeWorker(bool probe, bool early);
    // Takes over a transfer the Series asked for early, with what it has
    // already reported.
    void adopt(const TransferSeries::Ahead& taken);

    std::shared_ptr<THTTPGetThread> Worker;
    // What the last transfer or probe came to.
    struct Last {
        bool succeeded = false;
        FailureReason error;
        QString contentType;
        QString etag;
        QString lastModified;
        bool missing = false;
        bool copy = false;
        int connectionsOpened = 0;
        QString finalUrl;
        quint64 fingerprint = 0;
        qint64 probeLength = -1;
    } m_last;
    bool m_probeNext = false;   // FetchToFile starts a probe
    bool m_probeUsedGet = false;
};
