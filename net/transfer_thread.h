#pragma once
// The long-lived thread that runs a fetcher's transfers one after another, so
// that a series of small images pays for neither a new thread nor new libcurl
// handles per image.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "net/head_start.h"

class THTTPGetThread;

class TransferThread : public std::enable_shared_from_this<TransferThread> {
public:
    // Starts the thread; throws std::system_error when it cannot be created.
    static std::shared_ptr<TransferThread> create();
    ~TransferThread();

    // Runs the transfer on the thread; its events reach the main thread queued.
    void run(std::shared_ptr<THTTPGetThread> transfer);
    // The thread ends after the transfer it is running, if any.
    void quit();

private:
    TransferThread() = default;
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<THTTPGetThread> m_next;
    std::atomic<bool> m_pending{false};
    bool m_quit = false;
    HeadStart m_head;
};
