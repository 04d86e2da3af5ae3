/*
 * Runs nghttpd as a child process and learns its state from its output alone. The constructor
 * waits for the line that says it listens, and connectionCount() counts handshake lines in the
 * same log, so whatever is read must be appended to m_log. The port is set only on success:
 * started() tells whether the server runs, while error() may still hold an earlier attempt's
 * output.
 */
#include "h2_server.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The kernel picks a port and the socket is closed at once, so another process may take the number
// before nghttpd binds it; the constructor's further attempts cover that.
quint16 free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

} // namespace

H2Server::H2Server(const QString& folder, const QStringList& extra)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("nghttpd"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("nghttpd is not installed (Debian package nghttp2-server)");
        return;
    }
    for (int attempt = 0; attempt < 5 && !m_port; ++attempt) {
        const quint16 port = free_port();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -v logs each connection, which the tests count.
        m_process.start(program, QStringList{"-a", "127.0.0.1", "-d", folder, "-v"} + extra
                                     + QStringList{QString::number(port), PIXLOVEC_TEST_DATA "/test-key.pem",
                                                   PIXLOVEC_TEST_DATA "/test-cert.pem"});
        QElapsedTimer clock;
        clock.start();
        // Ends early when nghttpd exits, as it does when the port is taken. The whole log is
        // searched because the line may arrive split over two reads.
        while (clock.elapsed() < 5000 && m_process.state() != QProcess::NotRunning
               && !m_log.contains("listen 127.0.0.1:")) {
            m_process.waitForReadyRead(100);
            m_log += m_process.readAll();
        }
        if (m_log.contains("listen 127.0.0.1:"))
            m_port = port;
        else {
            m_process.kill();
            m_process.waitForFinished(1000);
            m_error = QString::fromLocal8Bit(m_log);
            // Emptied so that the next attempt is judged by its own output.
            m_log.clear();
        }
    }
}

H2Server::~H2Server()
{
    // Asked to end first, killed after two seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
}

QString H2Server::url(const QString& path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(m_port).arg(path);
}

int H2Server::connectionCount()
{
    // Gives lines still on their way up to 50 ms to arrive.
    m_process.waitForReadyRead(50);
    m_log += m_process.readAll();
    return int(m_log.count("SSL/TLS handshake completed"));
}
