#include "net/transfer_thread.h"

#include "net/http_get_thread.h"

#include <curl/curl.h>

#include <chrono>
#include <thread>

std::shared_ptr<TransferThread> TransferThread::create()
{
    std::shared_ptr<TransferThread> t(new TransferThread);
    std::thread([t] { t->loop(); }).detach();
    return t;
}

TransferThread::~TransferThread() = default;

void TransferThread::run(std::shared_ptr<THTTPGetThread> transfer)
{
    std::lock_guard lock(m_mutex);
    m_next = std::move(transfer);
    m_pending.store(true, std::memory_order_release);
    m_wake.notify_one();
}

void TransferThread::quit()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_wake.notify_one();
    }
    // Here, not on the thread: the program may end before the thread runs again.
    m_head.close();
}

void TransferThread::loop()
{
    // Reused for every transfer: the DNS cache and TLS session cache stay warm.
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    for (;;) {
        std::shared_ptr<THTTPGetThread> transfer;
        // The next image of a series usually follows within about a hundred
        // microseconds: waiting awake for it saves a wake-up through the kernel.
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (!m_pending.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil)
            std::this_thread::yield();
        {
            std::unique_lock lock(m_mutex);
            // What was prepared for a next image that does not come is let go.
            while (!m_next && !m_quit) {
                if (m_head.expire(std::chrono::milliseconds(250)))
                    m_wake.wait_for(lock, std::chrono::milliseconds(50));
                else
                    m_wake.wait(lock);
            }
            if (!m_next)
                break;
            transfer = std::move(m_next);
            m_pending.store(false, std::memory_order_relaxed);
        }
        transfer->Execute(multi, easy, &m_head);
        // The main thread is now handling the completion: meanwhile, open what
        // the next image of the series will most likely need.
        if (transfer->Succeeded())
            m_head.prepare(transfer->PeerIp(), transfer->PeerPort(), transfer->TargetDir());
    }
    m_head.close();
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
}
