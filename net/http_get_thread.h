#pragma once
// One transfer on its own thread: libcurl into a temporary file beside the target.

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class HeadStart;
class THTTPGet;
class TransferThread;

// Copies of the component's settings, taken when a transfer starts.
struct TransferSettings {
    QString AcceptTypes;
    QString Agent;
    QString URL;
    QString FileName;
    QString UserName;
    QString Password;
    QString PostQuery;
    QString Referer;
    bool BinaryData = false;
    bool UseCache = false;
    bool Progress = false;   // whether anyone listens to progress
    int ConnectTimeoutMs = 30000;
    int StallTimeoutMs = 60000;
    QString CAFile;
};

class THTTPGetThread : public std::enable_shared_from_this<THTTPGetThread> {
public:
    explicit THTTPGetThread(TransferSettings settings);
    ~THTTPGetThread();

    // Hands the transfer to the fetcher's thread.
    void Start(THTTPGet* owner, TransferThread& thread);
    // On the transfer thread: runs the transfer with the thread's libcurl
    // handles, then queues its completion for the main thread.
    void Execute(void* multi, void* easy, HeadStart* head);
    // After a successful transfer: where it connected, and the target's folder.
    const std::string& PeerIp() const { return m_peerIp; }
    long PeerPort() const { return m_peerPort; }
    std::string TargetDir() const;
    // Safe from any thread; wakes a transfer that waits for the network.
    void Terminate();

    bool Terminated() const { return m_terminated.load(); }
    bool Succeeded() const { return m_succeeded.load(); }
    void MarkFailed() { m_succeeded.store(false); }
    // Records why the transfer failed; the first reason stays.
    void Fail(const QString& why);
    qint64 TotalSize() const { return m_totalSize; }
    qint64 Readed() const { return m_readed.load(); }
    const QString& FileName() const { return s.FileName; }
    QString ErrorText() const;
    // The finished body, waiting to be moved over the target; empty when none.
    std::string TakeTempPath();
    // Removes the temporary file if one exists; safe from the main thread at any time.
    void DiscardTemp();

    // Main thread only: the component that receives this worker's events, or null.
    THTTPGet* Owner = nullptr;
    // A progress report is queued and not yet delivered: set by the worker,
    // cleared by the main thread.
    std::atomic<bool> ReportPending{false};

    // Waits, at most `limit`, until every worker thread of the process has ended.
    static bool WaitAllEnded(std::chrono::milliseconds limit);

private:
    void RunTransfer(void* multi, void* easy);
    bool CheckResponse();
    bool OpenTemp();
    void CloseFile();
    void PostProgress();
    static size_t HeaderCallback(char* data, size_t size, size_t n, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t n, void* self);
    static int OpenSocket(void* self, int purpose, void* address);
    static int SocketOptions(void* self, int fd, int purpose);

    TransferSettings s;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_succeeded{false};
    qint64 m_totalSize = 0;
    std::atomic<qint64> m_readed{0};
    size_t ChunkBytes = 0;

    bool m_haveLength = false;
    bool m_badLength = false;
    bool m_checked = false;
    int m_fd = -1;
    std::chrono::steady_clock::time_point m_lastActivity;
    std::chrono::steady_clock::time_point m_lastReport;
    qint64 m_reportedReaded = -1;
    bool m_finalReport = false;
    bool m_gotHeader = false;
    HeadStart* m_head = nullptr;
    bool m_allowHead = true;
    int m_headSocket = -1;       // the prepared connection, when this transfer took it
    bool m_retryFresh = false;   // it was closed under us: once more on a new one
    std::string m_peerIp;
    long m_peerPort = 0;

    mutable std::mutex m_mutex;   // guards m_multi, m_tempPath, m_error
    void* m_multi = nullptr;
    void* m_easy = nullptr;   // worker thread only
    std::string m_tempPath;
    QString m_error;
};
