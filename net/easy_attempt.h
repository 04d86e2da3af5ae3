#pragma once
// The easy handle an attempt runs on, and what libcurl reads from the
// transfer while it does: the request's header list and the error buffer.
// Engine thread only.

#include "net/header_list.h"

#include <QByteArrayList>

#include <curl/curl.h>

class EasyAttempt {
public:
    EasyAttempt() = default;
    ~EasyAttempt()
    {
        if (m_headers)
            curl_slist_free_all(m_headers);
    }
    EasyAttempt(const EasyAttempt&) = delete;
    EasyAttempt& operator=(const EasyAttempt&) = delete;

    CURL* handle() const { return m_easy; }
    void attach(CURL* easy) { m_easy = easy; }
    // The handle goes back to the engine's pool.
    void detach() { m_easy = nullptr; }

    // The request's header lines anew; false when libcurl has no memory for
    // them.
    bool setHeaders(const QByteArrayList& lines)
    {
        if (m_headers)
            curl_slist_free_all(m_headers);
        m_headers = make_header_list(lines);
        return m_headers != nullptr;
    }
    curl_slist* headers() const { return m_headers; }

    char* errorBuffer() { return m_errorBuffer; }
    void clearError() { m_errorBuffer[0] = 0; }
    const char* error() const { return m_errorBuffer; }

private:
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};
