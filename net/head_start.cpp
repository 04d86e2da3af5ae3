/*
 * Holds at most one connection and one empty temporary file ready for the next transfer. prepare
 * fills both, and the take calls hand them out separately, each only on a match, after which the
 * caller owns what it got. Whatever is not taken is dropped by expire, close or the destructor.
 * One mutex guards all the state, and a descriptor of -1 means that nothing is held.
 */
#include "net/head_start.h"

#include "net/temp_file.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <utility>
#include <unistd.h>

HeadStart::~HeadStart()
{
    close();
}

void HeadStart::prepare(const std::string& ip, long port, const std::string& dir)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    // One time serves both: a spare file kept from an earlier call counts as fresh again.
    m_preparedAt = std::chrono::steady_clock::now();

    dropConnection();
    sockaddr_storage peer {};
    socklen_t length = 0;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&peer); inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        length = sizeof(sockaddr_in);
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer); inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        length = sizeof(sockaddr_in6);
    }
    if (length > 0 && port > 0) {
        const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd >= 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The socket does not block, so EINPROGRESS is the usual result: the handshake goes on
            // while the caller continues. On any other error the connection is given up and only
            // the file is prepared.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), length) == 0 || errno == EINPROGRESS) {
                m_socket = fd;
                m_peer = peer;
                m_peerLength = length;
            } else {
                ::close(fd);
            }
        }
    }

    // A spare already in this folder is kept; one in another folder is removed before a new one is
    // made.
    if (m_spareFd >= 0 && m_spareDir == dir)
        return;
    dropSpare();
    std::string path;
    // The name is joined without a separator, so `dir` has to end in a slash for the file to lie
    // inside it.
    const int fd = create_temp_file(dir + ".pixlovec-", path);
    if (fd >= 0) {
        m_spareFd = fd;
        m_sparePath = std::move(path);
        m_spareDir = dir;
    }
}

int HeadStart::takeConnection(const sockaddr* address, socklen_t length)
{
    std::lock_guard lock(m_mutex);
    // Compares raw bytes, padding included; m_peer was zeroed before it was filled. On a mismatch
    // the connection stays held.
    if (m_socket < 0 || length != m_peerLength || std::memcmp(address, &m_peer, length) != 0)
        return -1;
    const int fd = std::exchange(m_socket, -1);
    // A connection the server has closed, or one that failed, is not handed on.
    pollfd p {fd, POLLIN | POLLRDHUP, 0};
    int error = 0;
    socklen_t errorLength = sizeof error;
    // A zero timeout only asks for the present state. Any event refuses the socket, even waiting
    // data, since nothing has been sent on it yet; a handshake still under way shows none and
    // passes.
    if (::poll(&p, 1, 0) != 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool HeadStart::takeSpare(const std::string& dir, int& fd, std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (m_spareFd < 0 || m_spareDir != dir)
        return false;
    fd = std::exchange(m_spareFd, -1);
    path = std::exchange(m_sparePath, {});
    m_spareDir.clear();
    return true;
}

bool HeadStart::expire(std::chrono::steady_clock::duration limit)
{
    std::lock_guard lock(m_mutex);
    // Both go together, as they share one time. The result lets the caller know whether there is
    // still something to expire.
    if (std::chrono::steady_clock::now() - m_preparedAt >= limit) {
        dropConnection();
        dropSpare();
    }
    return m_socket >= 0 || m_spareFd >= 0;
}

void HeadStart::close()
{
    std::lock_guard lock(m_mutex);
    // Set under the lock, so a prepare that comes later returns before it opens anything.
    m_closed = true;
    dropConnection();
    dropSpare();
}

// Both drop functions expect m_mutex to be held; locking it again here would deadlock.
void HeadStart::dropConnection()
{
    if (m_socket >= 0)
        ::close(std::exchange(m_socket, -1));
}

void HeadStart::dropSpare()
{
    // A file handed out by takeSpare is not unlinked here, because its descriptor was set to -1.
    if (m_spareFd >= 0) {
        ::close(std::exchange(m_spareFd, -1));
        ::unlink(m_sparePath.c_str());
    }
    m_sparePath.clear();
    m_spareDir.clear();
}
