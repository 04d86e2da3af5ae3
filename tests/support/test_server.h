#pragma once
// A small HTTP/1.1 server on a loopback port for the tests: canned replies per
// path, kept connections, chunked replies, faults on demand, and a log of
// every request it received. An HTTP/1.0 request gets an HTTP/1.0 reply and
// its connection closed.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Reply {
    enum class Fault {
        None,
        CloseEarly,    // send `cutAt` body bytes, then close
        Reset,         // send `cutAt` body bytes, then reset the connection
        StallBefore,   // send nothing at all
        StallDuring,   // send the headers and `cutAt` body bytes, then nothing
        PauseDuring,   // send `cutAt` body bytes, wait for releaseStalls(), send the rest
        Hold,          // as PauseDuring, and the connection is kept for the next request
        BadChunk,      // chunked: send `cutAt` body bytes, then a chunk size that is no number
        // Send all but the last body byte and hold it back until the server
        // receives another request (or holdTimeoutMs passes), then send it;
        // the connection is kept. ...ThenReset resets it instead.
        HoldLast,
        HoldLastThenReset,
    };
    int status = 200;
    QByteArray body;
    bool contentLength = true;   // a Content-Length of the body's size
    bool chunked = false;        // chunked instead; CloseEarly then omits the last chunk
    QByteArray lengthText;       // sent instead of the real size when set
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    Fault fault = Fault::None;
    qint64 cutAt = 0;
    int delayMs = 0;   // a slow server: the answer starts this long after the request

    // "302 Found" to `location`.
    static Reply redirect(QByteArray location)
    {
        Reply r;
        r.status = 302;
        r.body = "moved";
        r.headers.push_back({"Location", std::move(location)});
        return r;
    }
    static Reply with(QByteArray body, Fault fault = Fault::None, qint64 cutAt = 0)
    {
        Reply r;
        r.body = std::move(body);
        r.fault = fault;
        r.cutAt = cutAt;
        return r;
    }
};

// A request as it reached the server.
struct ReceivedRequest {
    std::string line;   // "GET /a.jpg HTTP/1.1"
    std::string path;
    // Every header line in order, names lower-cased, so that a test sees a
    // header sent twice or not at all.
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::steady_clock::time_point at;   // when its head was complete
    int connection = 0;                         // 1 for the first accepted, …

    // The values of a header, in order.
    std::vector<std::string> values(const std::string& lowerName) const;
};

class TestServer {
public:
    // `address`: any loopback address; 127.0.0.2 is a host of its own to a
    // client, and not one that cookie rules treat as secure.
    explicit TestServer(bool tls = false, const char* address = "127.0.0.1");
    ~TestServer();

    quint16 port() const { return m_port; }
    // "http://ADDRESS:PORT" + path (https for a TLS server).
    QString url(const QString& path) const;

    // A path of "*" answers every path without a route of its own.
    void route(const QString& path, const Reply& reply);
    // The replies in turn, one per request; the last one stays.
    void route(const QString& path, std::vector<Reply> replies);
    // Connections accepted so far.
    int connectionCount() const { return m_connectionCount.load(); }
    // Request lines received, in order ("GET /a.jpg HTTP/1.0").
    std::vector<std::string> requests() const;
    // The headers of the last request, lower-cased names.
    std::map<std::string, std::string> lastHeaders() const;
    int requestCount(const QString& path) const;
    // Every request received, in order.
    std::vector<ReceivedRequest> log() const;
    // The most connections that were open at one time.
    int maxOpenConnections() const { return m_maxOpen.load(); }

    // Paths of the certificate the TLS server presents.
    static QString certificateFile();

    // Wakes every stalled connection and closes it.
    void releaseStalls();
    // How HoldLast replies ended: released by a further request, or by the time-out.
    int heldUntilNextRequest() const { return m_heldUntilNext.load(); }
    int heldUntilTimeout() const { return m_heldUntilTimeout.load(); }
    void setHoldTimeoutMs(int ms) { m_holdTimeoutMs = ms; }
    // Closes every connection that is waiting for its next request.
    void closeIdle();
    // A request that arrives on a connection opened longer ago than this is
    // answered with a reset (or with "408 Request Timeout"), as by a server
    // that gave up on an idle connection.
    void resetStaleConnections(int afterMs, bool with408 = false)
    {
        m_stale408 = with408;
        m_resetStaleAfterMs = afterMs;
    }
    int staleResets() const { return m_staleResets.load(); }
    // How HEAD requests are met: answered with the headers a GET would get
    // (the default), refused with "405 Method Not Allowed", or hung up on.
    // BodyAfter answers as a GET would, body and all, though the body goes
    // late: just before the answer to the next request on that connection,
    // which a client then reads as garbage. (Sent at once, libcurl would see
    // it in the same read and close the connection.)
    enum class Head { Answer, Refuse, Drop, BodyAfter };
    void setHead(Head mode) { m_head = mode; }
    // "Range: bytes=0-0" on a whole 200 reply gets its first byte (206);
    // off, the range is ignored and the whole body sent.
    void setRanges(bool honoured) { m_ranges = honoured; }

private:
    void acceptLoop();
    void serve(int fd, int number);
    Reply replyFor(const std::string& path);

    bool m_tls;
    QString m_address;
    std::atomic<int> m_open{0};
    std::atomic<int> m_maxOpen{0};
    std::vector<ReceivedRequest> m_log;
    std::condition_variable m_requestArrived;
    std::atomic<int> m_heldUntilNext{0};
    std::atomic<int> m_heldUntilTimeout{0};
    std::atomic<int> m_holdTimeoutMs{3000};
    void* m_ctx = nullptr;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_closeIdleGeneration{0};
    std::atomic<int> m_resetStaleAfterMs{0};
    std::atomic<int> m_staleResets{0};
    std::atomic<int> m_connectionCount{0};
    std::atomic<bool> m_stale408{false};
    std::atomic<Head> m_head{Head::Answer};
    std::atomic<bool> m_ranges{true};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_releaseFlag = false;
    std::map<std::string, std::vector<Reply>> m_routes;
    std::map<std::string, size_t> m_served;
    std::vector<std::string> m_requests;
    std::map<std::string, std::string> m_lastHeaders;
    std::vector<std::thread> m_connections;
};
