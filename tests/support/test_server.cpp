/*
 * Serves prepared replies over HTTP/1.x, plain or TLS, and fails on request: it can stall, cut,
 * reset or hold back the last byte. One thread accepts; each connection runs serve() on its own
 * thread, which reads a request, logs it and picks the reply under m_mutex, then writes without
 * the lock. m_released wakes stalled replies, and m_requestArrived tells a held reply that another
 * request has been logged. The destructor stops and joins the accepting thread before those of the
 * connections.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <utility>

#ifndef PIXLOVEC_TEST_DATA
#error "PIXLOVEC_TEST_DATA must name the folder of the test certificate"
#endif

namespace {

// One set of calls for a plain or a TLS connection. It owns neither the socket nor the SSL object:
// serve() releases both.
struct Conn {
    int fd;
    SSL* ssl = nullptr;

    ssize_t send(const char* data, size_t len)
    {
        if (ssl)
            return SSL_write(ssl, data, int(len));
        // Without MSG_NOSIGNAL, writing to a client that has closed would raise SIGPIPE and end
        // the test program.
        return ::send(fd, data, len, MSG_NOSIGNAL);
    }
    // One send may take only part of the bytes, so it goes on from where the last one stopped.
    bool sendAll(const QByteArray& bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = send(bytes.constData() + at, size_t(bytes.size() - at));
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }
    ssize_t recv(char* buf, size_t len)
    {
        if (ssl)
            return SSL_read(ssl, buf, int(len));
        return ::recv(fd, buf, len, 0);
    }
};

} // namespace

QString TestServer::certificateFile()
{
    return QStringLiteral(PIXLOVEC_TEST_DATA "/test-cert.pem");
}

// Gives a repeated header once for each time it was sent, in order, where lastHeaders() keeps only
// the last. The name must be in lower case, as serve() stores it.
std::vector<std::string> ReceivedRequest::values(const std::string& lowerName) const
{
    std::vector<std::string> out;
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            out.push_back(value);
    return out;
}

TestServer::TestServer(bool tls, const char* address) : m_tls(tls), m_address(QString::fromLatin1(address))
{
    if (tls) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(ctx, PIXLOVEC_TEST_DATA "/test-cert.pem", SSL_FILETYPE_PEM) != 1
            || SSL_CTX_use_PrivateKey_file(ctx, PIXLOVEC_TEST_DATA "/test-key.pem", SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("test certificate not loaded");
        m_ctx = ctx;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address, &addr.sin_addr) != 1)
        throw std::runtime_error("test server: not an IPv4 address");
    // Port 0 lets the system choose a free one; the number is read back below for url().
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0)
        throw std::runtime_error("test server cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, because the loop uses the listening socket and the TLS context at once.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer()
{
    // Raised before the stalls are released, so that a connection's loop finds it set when it goes
    // on. The accepting thread is joined first; after that no connection can be added.
    m_stop = true;
    releaseStalls();
    m_acceptThread.join();
    std::vector<std::thread> conns;
    {
        // Taken out under the lock but joined without it: the connection threads lock m_mutex
        // themselves, and joining them while holding it would deadlock.
        std::lock_guard lock(m_mutex);
        conns.swap(m_connections);
    }
    for (auto& t : conns)
        t.join();
    ::close(m_listen);
    if (m_ctx)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

QString TestServer::url(const QString& path) const
{
    return QStringLiteral("%1://%2:%3%4").arg(m_tls ? "https" : "http", m_address).arg(m_port).arg(path);
}

void TestServer::route(const QString& path, const Reply& reply)
{
    route(path, std::vector<Reply>{reply});
}

void TestServer::route(const QString& path, std::vector<Reply> replies)
{
    std::lock_guard lock(m_mutex);
    m_routes[path.toStdString()] = std::move(replies);
    // Setting a path again starts its replies from the first.
    m_served[path.toStdString()] = 0;
}

Reply TestServer::replyFor(const std::string& path)
{
    // Called with m_mutex held.
    auto it = m_routes.find(path);
    if (it == m_routes.end())
        it = m_routes.find("*");
    if (it == m_routes.end() || it->second.empty()) {
        Reply r;
        r.status = 404;
        r.body = "<html><body>Not found</body></html>";
        return r;
    }
    size_t& served = m_served[path];
    // Replies are given in order and the last one repeats: with two, requests get 0, 1, 1 and so
    // on. The count belongs to the path asked for, so paths served by "*" each go through its list
    // on their own.
    const Reply r = it->second[std::min(served, it->second.size() - 1)];
    ++served;
    return r;
}

std::vector<std::string> TestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<ReceivedRequest> TestServer::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::map<std::string, std::string> TestServer::lastHeaders() const
{
    std::lock_guard lock(m_mutex);
    return m_lastHeaders;
}

int TestServer::requestCount(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    // The spaces make the path match whole, so "/a" does not count "/a.jpg"; the method does not
    // matter.
    for (const auto& r : m_requests)
        if (r.find(" " + path.toStdString() + " ") != std::string::npos)
            ++n;
    return n;
}

void TestServer::releaseStalls()
{
    std::lock_guard lock(m_mutex);
    // A flag and not just a signal, so a reply that reaches its wait later passes straight
    // through.
    m_releaseFlag = true;
    m_released.notify_all();
}

void TestServer::closeIdle()
{
    // Nothing is closed here: each waiting connection compares this number with the one it noted
    // and ends itself, within about 10 ms.
    ++m_closeIdleGeneration;
}

void TestServer::acceptLoop()
{
    while (!m_stop) {
        pollfd p {m_listen, POLLIN, 0};
        // The short wait lets the loop notice m_stop, which a blocking accept would not.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int number = ++m_connectionCount;
        const int open = ++m_open;
        // Raises the maximum without a lock. A failed exchange reloads `seen`, so with 3 open and
        // 4 just stored by another thread the loop ends and the 4 stays.
        for (int seen = m_maxOpen.load(); open > seen && !m_maxOpen.compare_exchange_weak(seen, open);) {
        }
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd, number] {
            serve(fd, number);
            --m_open;
        });
    }
}

namespace {

QByteArray chunk(const QByteArray& data)
{
    // The size is in hexadecimal: 1000 bytes are announced as 3e8. Empty data would give the chunk
    // that ends a body.
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// The body as chunks of at most 1000 bytes.
QByteArray chunked(const QByteArray& body)
{
    // 2500 bytes become chunks of 1000, 1000 and 500; an empty body gives none. The closing zero
    // chunk is left to the caller, which omits it for a broken reply.
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 1000)
        out += chunk(body.mid(at, 1000));
    return out;
}

} // namespace

// Answers one connection's requests in turn until either side ends it, then closes the socket by a
// normal close or a reset.
void TestServer::serve(int fd, int number)
{
    Conn c {fd};
    if (m_tls) {
        c.ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
        SSL_set_fd(c.ssl, fd);
        if (SSL_accept(c.ssl) != 1) {
            SSL_free(c.ssl);
            ::close(fd);
            return;
        }
    }
    const auto accepted = std::chrono::steady_clock::now();
    std::string buffer;   // what arrived past the last request
    char buf[4096];
    auto receive = [&](bool idle, int generation) {
        // One read; false when the connection is done (closed, or closed by closeIdle()).
        while (!m_stop) {
            // Bytes OpenSSL has already decrypted do not show in poll(), so they are looked for
            // first; otherwise the loop could wait for data it already has.
            if (!(c.ssl && SSL_pending(c.ssl) > 0)) {
                pollfd p {fd, POLLIN, 0};
                if (::poll(&p, 1, 10) == 0) {
                    // Only a connection with nothing of its next request read yet is closed; one
                    // in the middle of a request goes on.
                    if (idle && m_closeIdleGeneration.load() != generation)
                        return false;
                    continue;
                }
            }
            const ssize_t n = c.recv(buf, sizeof buf);
            if (n <= 0)
                return false;
            buffer.append(buf, size_t(n));
            return true;
        }
        return false;
    };

    bool keepAlive = true;
    bool reset = false;
    QByteArray late;   // the body of a HEAD answer, sent before the next answer
    while (keepAlive && !m_stop) {
        // Noted anew for each request, so only a closeIdle() after this point counts.
        const int generation = m_closeIdleGeneration.load();
        bool open = true;
        // The head may come in pieces. One that has not ended within 64 KiB ends the connection.
        while (buffer.find("\r\n\r\n") == std::string::npos && buffer.size() < 65536 && open)
            open = receive(buffer.empty(), generation);
        const size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            break;   // closed by the client, or idle and closed on demand
        const std::string head = buffer.substr(0, headEnd + 4);
        // What follows the head stays in the buffer, as the body or the start of the next request.
        buffer.erase(0, headEnd + 4);

        const int staleMs = m_resetStaleAfterMs.load();
        // The age runs from the accept, after any TLS handshake, not from the last request. The
        // request has been read but is not logged, and no route's reply is used up.
        if (staleMs > 0 && std::chrono::steady_clock::now() - accepted > std::chrono::milliseconds(staleMs)) {
            ++m_staleResets;
            if (m_stale408)
                c.sendAll("HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            else
                reset = true;
            break;
        }
        const std::string requestLine = head.substr(0, head.find("\r\n"));
        std::map<std::string, std::string> headers;
        ReceivedRequest received;
        received.at = std::chrono::steady_clock::now();
        received.connection = number;
        received.line = requestLine;
        size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            // Each line break found ends one header and starts the search for the next; an empty
            // line ends the list.
            const size_t end = head.find("\r\n", at + 2);
            if (end == std::string::npos || end == at + 2)
                break;
            const std::string line = head.substr(at + 2, end - at - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& ch : name)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                const size_t value = line.find_first_not_of(' ', colon + 1);
                // A repeated name overwrites its value in the map, while the received list keeps
                // every one.
                headers[name] = value == std::string::npos ? std::string() : line.substr(value);
                received.headers.emplace_back(name, headers[name]);
            }
            at = end;
        }
        // A request body (POST) is read and dropped.
        const size_t bodyLength = headers.count("content-length") ? std::stoul(headers["content-length"]) : 0;
        while (buffer.size() < bodyLength && receive(false, generation)) {
        }
        // The limit matters when the client closed before sending the whole body.
        buffer.erase(0, std::min(bodyLength, buffer.size()));

        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = requestLine.find(' ', sp1 + 1);
        // For "GET /a.jpg HTTP/1.1" the spaces are at 3 and 10, which gives the six characters
        // "/a.jpg".
        const std::string path = sp1 == std::string::npos ? "" : requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        const bool http11 = requestLine.size() >= 8 && requestLine.compare(requestLine.size() - 8, 8, "HTTP/1.1") == 0;
        std::string connection = headers["connection"];
        for (auto& ch : connection)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));

        Reply reply;
        size_t logged = 0;   // requests received up to this one
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(requestLine);
            m_lastHeaders = headers;
            received.path = path;
            m_log.push_back(std::move(received));
            // Read under the same lock that added this request, so a larger log later means that
            // another one came, on whichever connection.
            logged = m_log.size();
            reply = replyFor(path);
        }
        m_requestArrived.notify_all();
        const bool headRequest = requestLine.rfind("HEAD ", 0) == 0;
        // Closed without an answer, though the request is already logged and has used up one of
        // the route's replies.
        if (headRequest && m_head.load() == Head::Drop)
            break;
        if (headRequest && m_head.load() == Head::Refuse) {
            reply = Reply::with("<html>HEAD is not allowed</html>");
            reply.status = 405;
            reply.headers = {{"Allow", "GET"}, {"Content-Type", "text/html"}};
        }
        if (!headRequest && m_ranges.load() && headers["range"] == "bytes=0-0" && reply.status == 200
            && reply.fault == Reply::Fault::None && !reply.chunked && !reply.body.isEmpty()) {
            // The full size must be taken before the body is shortened: a body of 4321 bytes gives
            // "bytes 0-0/4321".
            reply.headers.emplace_back("Content-Range", "bytes 0-0/" + QByteArray::number(reply.body.size()));
            reply.body = reply.body.left(1);
            reply.status = 206;
        }
        const bool chunkedReply = reply.chunked && http11;
        // Whether the client can tell where the body ends. If not, only closing the connection
        // marks the end, so it cannot be kept.
        const bool framed = chunkedReply || !reply.lengthText.isEmpty() || reply.contentLength;
        const bool holdLast = reply.fault == Reply::Fault::HoldLast || reply.fault == Reply::Fault::HoldLastThenReset;
        // Everything but the last byte goes out at first; the lower limit covers an empty body.
        if (holdLast)
            reply.cutAt = std::max<qint64>(0, reply.body.size() - 1);
        // These replies reach the client complete. PauseDuring also sends its rest, but closes
        // afterwards.
        const bool whole = reply.fault == Reply::Fault::None || reply.fault == Reply::Fault::Hold
            || reply.fault == Reply::Fault::HoldLast;
        keepAlive = http11 && connection != "close" && whole && framed;

        auto waitReleased = [this] {
            std::unique_lock lock(m_mutex);
            // Limited to 20 seconds, so that a test which never releases its stalls still ends.
            m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_releaseFlag || m_stop.load(); });
        };

        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        if (reply.fault == Reply::Fault::StallBefore) {
            waitReleased();
            break;
        }
        QByteArray out = std::exchange(late, {}) + (http11 ? "HTTP/1.1 " : "HTTP/1.0 ") + QByteArray::number(reply.status)
            + (reply.status < 400 ? " OK" : " Error") + "\r\n";
        out += "Server: test\r\n";
        if (chunkedReply)
            out += "Transfer-Encoding: chunked\r\n";
        else if (!reply.lengthText.isEmpty())
            out += "Content-Length: " + reply.lengthText + "\r\n";
        else if (reply.contentLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        if (!keepAlive && http11)
            out += "Connection: close\r\n";
        out += "\r\n";
        // The Content-Length above is that of the whole body even when less is sent, which is how
        // a client sees that bytes are missing.
        const bool cut = reply.fault != Reply::Fault::None;
        // A reply to HEAD is its headers alone.
        const QByteArray sent = headRequest ? QByteArray() : cut ? reply.body.left(reply.cutAt) : reply.body;
        if (headRequest && m_head.load() == Head::BodyAfter)
            late = reply.body;
        if (chunkedReply && !headRequest) {
            out += chunked(sent);
            // Left out for a fault, so that the client finds the stream unfinished; "zz" below is
            // no hexadecimal size.
            if (reply.fault == Reply::Fault::None)
                out += "0\r\n\r\n";
            if (reply.fault == Reply::Fault::BadChunk)
                out += "zz\r\n" + reply.body.mid(reply.cutAt) + "\r\n0\r\n\r\n";
        } else {
            out += sent;
        }
        c.sendAll(out);
        if (reply.fault == Reply::Fault::StallDuring)
            waitReleased();
        if (reply.fault == Reply::Fault::PauseDuring || reply.fault == Reply::Fault::Hold) {
            // The pause falls between the part already sent and the rest, so the client has a
            // reply under way while it lasts.
            waitReleased();
            const QByteArray rest = reply.body.mid(reply.cutAt);
            c.sendAll(chunkedReply ? chunked(rest) + "0\r\n\r\n" : rest);
        }
        if (holdLast) {
            bool next = false;
            {
                std::unique_lock lock(m_mutex);
                // Waits for any request logged after this one, which shows that the client asked
                // for more before this reply had ended. Stopping the server counts as a time-out.
                next = m_requestArrived.wait_for(lock, std::chrono::milliseconds(m_holdTimeoutMs.load()),
                                                 [&] { return m_log.size() > logged || m_stop.load(); })
                    && !m_stop.load();
            }
            ++(next ? m_heldUntilNext : m_heldUntilTimeout);
            // The last byte completes the reply and the connection may go on; for the other fault
            // it is never sent and the connection is reset.
            if (reply.fault == Reply::Fault::HoldLast)
                c.sendAll(reply.body.right(1));
            else
                reset = true;
        }
        if (reply.fault == Reply::Fault::Reset)
            reset = true;
        if (reset)
            break;
    }
    if (reset) {
        // Lingering for zero seconds makes close() send a reset instead of an orderly end.
        linger l {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    if (c.ssl) {
        // A reset must come without TLS's own closing message, which would tell the client of an
        // orderly end.
        if (!reset)
            SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
    }
    ::close(fd);
}
