#pragma once
// What the transfer thread prepares for the next image of a series while the
// main thread is still handling the last one: a connection already opened to
// the same server, and an empty temporary file in the same folder. Either is
// used only if the next transfer goes to that address and folder.

#include <chrono>
#include <mutex>
#include <string>
#include <sys/socket.h>

class HeadStart {
public:
    ~HeadStart();

    // Transfer thread: after a transfer that reached `ip`:`port` and wrote into `dir`.
    void prepare(const std::string& ip, long port, const std::string& dir);
    // Transfer thread: the prepared connection if it goes to this address and
    // is still healthy, else -1.
    int takeConnection(const sockaddr* address, socklen_t length);
    // Transfer thread: the prepared file if it lies in `dir`.
    bool takeSpare(const std::string& dir, int& fd, std::string& path);
    // Drops what has waited too long; returns whether anything is still held.
    bool expire(std::chrono::steady_clock::duration limit);
    // Any thread: closes the connection and removes the file; nothing more
    // is prepared afterwards.
    void close();

private:
    void dropConnection();
    void dropSpare();

    std::mutex m_mutex;
    bool m_closed = false;
    int m_socket = -1;
    sockaddr_storage m_peer {};
    socklen_t m_peerLength = 0;
    int m_spareFd = -1;
    std::string m_sparePath;
    std::string m_spareDir;
    std::chrono::steady_clock::time_point m_preparedAt;
};
