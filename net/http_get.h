#pragma once
// The fetcher component: downloads URL into FileName on a worker thread and
// reports progress and the outcome on the main thread.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class THTTPGetThread;
class TransferThread;

using TOnProgressEvent = std::function<void(QObject* Sender, qint64 TotalSize, qint64 Readed)>;
using TOnDoneFileEvent = std::function<void(QObject* Sender, const QString& FileName, qint64 FileSize)>;
using TOnDoneStringEvent = std::function<void(QObject* Sender, const QString& Result)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;
using TOnRetryEvent = std::function<void(QObject* Sender, int attempt, int of, qint64 waitMs)>;

class THTTPGet : public QObject {
    Q_OBJECT
public:
    explicit THTTPGet(QObject* parent = nullptr);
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
    QString Referer;
    bool WaitThread = false;
    // Nothing may hang: no connection within ConnectTimeoutMs, or no byte for
    // StallTimeoutMs, ends the transfer in OnError.
    int ConnectTimeoutMs = 30000;
    int StallTimeoutMs = 60000;
    // Extra trusted certificates (PEM); empty means the system's store only.
    QString CAFile;
    int Retries = 0;
    int RetryBaseMs = 1000;
    int RetryMaxMs = 30000;
    int RetryAfterMaxMs = 60000;
    bool ExtensionFromType = false;
    TOnRetryEvent OnRetryWait;
    QString ContentType() const { return {}; }

    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;   // never raised: every transfer writes a file
    TNotifyEvent OnError;

    // Ignored while a transfer runs. Throws std::runtime_error
    // ("Thread creation error: ...") when no worker can be started.
    void FetchToFile();
    // The running transfer ends in OnError, even if its body is complete.
    void Cancel();

    bool Busy() const { return Worker != nullptr; }
    bool Succeeded() const { return m_succeeded; }
    // Why the last transfer failed, for diagnostics.
    QString LastError() const { return m_lastError; }

private:
    friend class THTTPGetThread;
    void TransferEnded(const std::shared_ptr<THTTPGetThread>& worker);
    void RelayProgress(const std::shared_ptr<THTTPGetThread>& worker, qint64 total, qint64 readed);

    std::shared_ptr<THTTPGetThread> Worker;
    std::shared_ptr<TransferThread> m_thread;   // started with the first transfer
    bool m_succeeded = false;
    QString m_lastError;
};
