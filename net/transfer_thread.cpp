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
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_wake.notify_one();
}

void TransferThread::loop()
{
    // Reused for every transfer: the DNS cache and TLS session cache stay warm.
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    for (;;) {
        std::shared_ptr<THTTPGetThread> transfer;
        // The next image of a series usually follows within a few hundred
        // microseconds: waiting awake for it saves a wake-up through the kernel.
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        while (!m_pending.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spinUntil)
            std::this_thread::yield();
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_next || m_quit; });
            if (!m_next)
                break;
            transfer = std::move(m_next);
            m_pending.store(false, std::memory_order_relaxed);
        }
        transfer->Execute(multi, easy);
    }
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
}
