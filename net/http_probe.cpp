// Probes: whether an address has a picture, asked without fetching it. A HEAD
// request, or where the server refuses HEAD a GET of the first byte whose
// body is cut short. Nothing is written; the answer is the final status and
// Content-Type.

#include "net/easy_info.h"
#include "net/http_get.h"
#include "net/http_get_thread.h"
#include "net/retry_rules.h"

namespace {

// A ranged answer is a byte; an error page is read whole (as the fetcher
// does) so that the connection stays usable. A picture sent whole by a
// server that ignores ranges is cut after its first bytes.
constexpr qint64 kRangedBody = 1024;
constexpr qint64 kErrorPage = 64 * 1024;

} // namespace

void THTTPGet::Probe()
{
    m_probeNext = true;
    FetchToFile();
}

void THTTPGet::ProbeEnded(const std::shared_ptr<THTTPGetThread>& worker)
{
    const bool ok = worker->Succeeded() && !worker->Terminated();
    m_last.succeeded = ok;
    m_last.error = ok ? FailureReason() : worker->Reason();
    if (!ok && m_last.error.isNone())
        m_last.error = FailureReason::cancelled();
    m_last.contentType = worker->ContentType();
    m_last.connectionsOpened = worker->ConnectionsOpened();
    m_probeUsedGet = worker->ProbeUsedGet();
    m_last.finalUrl = worker->FinalURL();
    // What tells one body from another without it: a search takes a body
    // that answers several numbers for the host's placeholder.
    m_last.etag = QString::fromStdString(worker->ETag());
    m_last.lastModified = QString::fromStdString(worker->LastModified());
    m_last.probeLength = worker->ProbeUsedGet() ? -1 : worker->FinalTotal();
    if (ok) {
        if (OnProbe)
            OnProbe(this, worker->ProbeStatus(), m_last.contentType);
    } else if (OnError) {
        OnError(this);
    }
}

bool THTTPGetThread::BeginProbe(CURL* easy)
{
    m_probe.start(m_request.RangedProbe);
    const CURLcode rc = m_probe.usesGet() ? curl_easy_setopt(easy, CURLOPT_RANGE, "0-0")
                                   : curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (rc != CURLE_OK) {
        Fail(FailureReason::withCode(FailureReason::Kind::ProbeRefused, rc));
        return false;
    }
    return true;
}

size_t THTTPGetThread::ProbeWrite(size_t len)
{
    const long status = easy_info(m_easy.handle(), CURLINFO_RESPONSE_CODE, m_head.status());
    const qint64 limit = status >= 200 && status <= 299 ? kRangedBody : kErrorPage;
    if (!m_body.discard(len, limit)) {
        m_probe.cut();
        return 0;
    }
    return len;
}

THTTPGetThread::Next THTTPGetThread::EndProbe(CURLcode result, bool stalled, long status, bool dropped)
{
    // Servers that do not do HEAD say so (405, 501), hang up on it, or
    // answer it so that the answer cannot be read: a body sent after an
    // answer to HEAD reads as a broken answer to the next request on that
    // connection. Such an answer tells nothing of the number asked about.
    const bool unreadable = result == CURLE_WEIRD_SERVER_REPLY
        || (result == CURLE_UNSUPPORTED_PROTOCOL && !m_head.got());   // HTTP/0.9 to libcurl
    if (!m_probe.usesGet() && !stalled && (status == 405 || status == 501 || dropped || unreadable)) {
        m_probe.useGet();
        m_history.needFresh(dropped || unreadable);
        return Next::Again;
    }
    bool transient = false;
    if (stalled) {
        Fail(FailureReason::stall(StallLimitMs()));
        transient = true;
    } else if (result != CURLE_OK && !(m_probe.wasCut() && result == CURLE_WRITE_ERROR)) {
        const long osErrno = easy_info(m_easy.handle(), CURLINFO_OS_ERRNO, 0L);
        Fail(FailureReason::curl(result, osErrno, m_address.host(), m_settings->ConnectTimeoutMs));
        transient = is_transient_curl_error(result);
    } else if (is_transient_status(status) && m_history.further() < m_settings->Retries) {
        Fail(FailureReason::status(status));
        transient = true;
    } else {
        // Any status is an answer; what it means is the caller's to judge.
        m_probe.answered(status);
        m_outcome.setFinalUrl(easy_info<char*>(m_easy.handle(), CURLINFO_EFFECTIVE_URL, nullptr), m_request.URL);
        m_succeeded.store(true);
        return Next::Done;
    }
    return AfterFailure(transient);
}
