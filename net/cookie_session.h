#pragma once
// The cookies of one job: those of its cookies file and those its servers set
// meanwhile, in a libcurl share handle of the job's own, so that they reach
// every transfer of the job and no other. Nothing is ever written back.

#include "job/failure_reason.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

class CookieSession {
public:
    // `file` has been checked (check_cookies_file); libcurl reads it once, on
    // the job's first transfer.
    explicit CookieSession(const QString& file);
    // The share goes back to the engine, which cleans it up on its thread.
    ~CookieSession();

    CookieSession(const CookieSession&) = delete;
    CookieSession& operator=(const CookieSession&) = delete;

    // Engine thread only: the share, made and filled on first use; null when
    // libcurl cannot make it (the reason is then in `error`).
    CURLSH* Share(FailureReason& error);

private:
    QByteArray m_file;
    CURLSH* m_share = nullptr;
};
