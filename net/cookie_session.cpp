#include "net/cookie_session.h"

#include "net/transfer_engine.h"
#include "words/failure_text.h"

#include <QFile>

namespace {

// A share handle's result as the easy handle's nearest one: the reason
// names easy results only.
CURLcode shareCode(CURLSHcode rc)
{
    switch (rc) {
    case CURLSHE_NOMEM: return CURLE_OUT_OF_MEMORY;
    case CURLSHE_NOT_BUILT_IN: return CURLE_NOT_BUILT_IN;
    default: return CURLE_FAILED_INIT;
    }
}

} // namespace

CookieSession::CookieSession(const QString& file) : m_file(QFile::encodeName(file)) {}

CookieSession::~CookieSession()
{
    if (m_share)
        TransferEngine::instance().retire(m_share);
}

CURLSH* CookieSession::Share(FailureReason& error)
{
    if (m_share)
        return m_share;
    CURLSH* share = curl_share_init();
    if (!share) {
        error = FailureReason::of(Failure::LibraryNotStarted);
        return nullptr;
    }
    // Only the engine thread uses it, so it needs no lock functions. Names and
    // TLS sessions are shared too: an easy handle takes one share, and the
    // job's transfers should not resolve or shake hands anew each time.
    for (curl_lock_data what : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
        const CURLSHcode rc = curl_share_setopt(share, CURLSHOPT_SHARE, what);
        if (rc != CURLSHE_OK) {
            error = FailureReason::withCode(FailureReason::Kind::CookiesRefused, shareCode(rc));
            curl_share_cleanup(share);
            return nullptr;
        }
    }
    // The file is loaded into the share once, through a handle of its own:
    // set on every transfer, it would be read again each time and overwrite
    // what the servers set since.
    CURL* loader = curl_easy_init();
    CURLcode rc = loader ? CURLE_OK : CURLE_FAILED_INIT;
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(loader, CURLOPT_SHARE, share);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(loader, CURLOPT_COOKIEFILE, m_file.constData());
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(loader, CURLOPT_COOKIELIST, "RELOAD");
    if (loader)
        curl_easy_cleanup(loader);   // no cookie jar is set: nothing is written
    if (rc != CURLE_OK) {
        error = FailureReason::withCode(FailureReason::Kind::CookiesRefused, rc);
        curl_share_cleanup(share);
        return nullptr;
    }
    m_share = share;
    return m_share;
}
