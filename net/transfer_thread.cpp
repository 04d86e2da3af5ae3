#include "net/transfer_thread.h"

#include "net/http_get_thread.h"

#include <curl/curl.h>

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
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_next || m_quit; });
            if (!m_next)
                break;
            transfer = std::move(m_next);
        }
        transfer->Execute(multi, easy);
    }
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
}
