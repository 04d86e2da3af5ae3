// The options of one transfer's attempt: what libcurl is asked to send, and
// the limits it keeps.

#include "net/http_get_thread.h"

#include "net/cookie_session.h"
#include "net/http_get_thread_detail.h"

#include <QFile>

#include <algorithm>
#include <climits>

using namespace std::chrono;
using namespace transfer_detail;

bool THTTPGetThread::SetOptions(CURL* easy, bool pipewait)
{
    const TransferSettings& s = *m_settings;
    const TransferRequest& r = m_request;
    // A rejected option would send another request than the one meant: the
    // first one rejected fails the transfer.
    CURLcode rejected = CURLE_OK;
    const char* rejectedName = nullptr;
    auto set = [&](CURLoption option, auto value, const char* name) {
        const CURLcode rc = curl_easy_setopt(easy, option, value);
        if (rc != CURLE_OK && rejected == CURLE_OK) {
            rejected = rc;
            rejectedName = name;
        }
    };
#define PIXLOVEC_SET(option, value) set(option, value, #option)
    // String options are copied by libcurl; the header list and the error
    // buffer live in this object.
    PIXLOVEC_SET(CURLOPT_URL, m_address.url().constData());
    PIXLOVEC_SET(CURLOPT_PRIVATE, static_cast<void*>(this));
    PIXLOVEC_SET(CURLOPT_NOSIGNAL, 1L);
    PIXLOVEC_SET(CURLOPT_ERRORBUFFER, m_easy.errorBuffer());
    // HTTP/1.1 with keep-alive, and HTTP/2 wherever TLS offers it: a series
    // runs over one connection.
    PIXLOVEC_SET(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Transfers started together wait for the first connection to tell
    // whether it multiplexes, instead of each opening one.
    PIXLOVEC_SET(CURLOPT_PIPEWAIT, pipewait ? 1L : 0L);
    PIXLOVEC_SET(CURLOPT_FRESH_CONNECT, m_history.takeFresh() ? 1L : 0L);
    PIXLOVEC_SET(CURLOPT_CA_CACHE_TIMEOUT, kCaCacheSeconds);
    PIXLOVEC_SET(CURLOPT_PROTOCOLS_STR, "http,https");
    PIXLOVEC_SET(CURLOPT_FOLLOWLOCATION, 1L);
    PIXLOVEC_SET(CURLOPT_MAXREDIRS, 10L);
    PIXLOVEC_SET(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    PIXLOVEC_SET(CURLOPT_CONNECTTIMEOUT_MS, long(s.ConnectTimeoutMs));
    // libcurl refuses a new size while a handle still holds the buffer of an
    // attempt that failed in some ways; the buffer it has then serves.
    (void)curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBuffer);
    // Turns the decoder on for every encoding libcurl knows; the header list
    // above keeps it from being asked for.
    PIXLOVEC_SET(CURLOPT_ACCEPT_ENCODING, "");
    PIXLOVEC_SET(CURLOPT_HTTPHEADER, m_easy.headers());
    if (!s.Agent.isEmpty())
        PIXLOVEC_SET(CURLOPT_USERAGENT, s.Agent.toUtf8().constData());
    if (!r.Referer.isEmpty())
        PIXLOVEC_SET(CURLOPT_REFERER, r.Referer.toUtf8().constData());
    if (!s.UserName.isEmpty()) {
        PIXLOVEC_SET(CURLOPT_USERNAME, s.UserName.toUtf8().constData());
        PIXLOVEC_SET(CURLOPT_PASSWORD, s.Password.toUtf8().constData());
    }
    if (!s.PostQuery.isEmpty()) {
        const QByteArray post = s.PostQuery.toUtf8();
        PIXLOVEC_SET(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post.size()));
        PIXLOVEC_SET(CURLOPT_COPYPOSTFIELDS, post.constData());
    }
    if (!s.CAFile.isEmpty())
        PIXLOVEC_SET(CURLOPT_CAINFO, QFile::encodeName(s.CAFile).constData());
    PIXLOVEC_SET(CURLOPT_HEADERFUNCTION, &THTTPGetThread::HeaderCallback);
    PIXLOVEC_SET(CURLOPT_HEADERDATA, static_cast<void*>(this));
    PIXLOVEC_SET(CURLOPT_WRITEFUNCTION, &THTTPGetThread::WriteCallback);
    PIXLOVEC_SET(CURLOPT_WRITEDATA, static_cast<void*>(this));
    PIXLOVEC_SET(CURLOPT_NOPROGRESS, 0L);
    PIXLOVEC_SET(CURLOPT_XFERINFOFUNCTION, &THTTPGetThread::ProgressCallback);
    PIXLOVEC_SET(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // A transfer that waits for a connection to its server (a limit on
    // connections per server) is not stalled: the clock starts when its
    // request goes out. Making the connection has its own timeout.
    m_timing.awaitRequest();
    PIXLOVEC_SET(CURLOPT_PREREQFUNCTION, &THTTPGetThread::RequestSentCallback);
    PIXLOVEC_SET(CURLOPT_PREREQDATA, static_cast<void*>(this));
#undef PIXLOVEC_SET
    if (rejected != CURLE_OK) {
        Fail(FailureReason::optionRefused(rejectedName, rejected));
        return false;
    }
    return SetRateLimit(easy);
}

bool THTTPGetThread::SetRateLimit(CURL* easy)
{
    const TransferSettings& s = *m_settings;
    if (s.MaxRecvSpeed <= 0)
        return true;
    // The job shares its budget among its transfers; such a transfer has a
    // handle of its own, so its buffer size is always taken.
    CURLcode rc = curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(s.MaxRecvSpeed));
    const char* name = "CURLOPT_MAX_RECV_SPEED_LARGE";
    if (rc == CURLE_OK) {
        rc = curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, limited_read_buffer(s));
        name = "CURLOPT_BUFFERSIZE";
    }
    if (rc != CURLE_OK)
        Fail(FailureReason::optionRefused(name, rc));
    return rc == CURLE_OK;
}

QByteArrayList transfer_detail::header_lines(const TransferSettings& s)
{
    QByteArrayList lines;
    // The user's Accept replaces ours rather than going beside it.
    const bool userAccept = std::any_of(s.Headers.begin(), s.Headers.end(), [](const QString& h) {
        return h.startsWith(QLatin1String("Accept:"), Qt::CaseInsensitive)
            || h.startsWith(QLatin1String("Accept;"), Qt::CaseInsensitive);
    });
    if (!userAccept)
        lines << "Accept: " + s.AcceptTypes.toUtf8();
    // Pictures are compressed already: asking for compression gains nothing
    // and lets a server send a body that decodes to gigabytes. The empty
    // header keeps libcurl's own one out of the request while its decoder
    // stays on for a reply compressed unasked.
    lines << "Accept-Encoding:";
    for (const QString& h : s.Headers)
        lines << h.toUtf8();
    if (!s.UseCache)
        lines << "Pragma: no-cache" << "Cache-Control: no-cache";
    if (!s.PostQuery.isEmpty())
        lines << "Content-Type: application/x-www-form-urlencoded";
    return lines;
}

long transfer_detail::limited_read_buffer(const TransferSettings& s)
{
    // libcurl paces a limited transfer between its reads, but reads up to a
    // hundred buffers at once while the socket has data: with a large buffer a
    // picture that the network delivers fast would arrive unpaced. A fifth of
    // a second's worth in those hundred reads keeps the pace.
    return std::clamp<long>(long(s.MaxRecvSpeed / 500), kSmallestReadBuffer, kReadBuffer);
}

int THTTPGetThread::StallLimitMs() const
{
    const TransferSettings& s = *m_settings;
    const int stall = std::max(1, s.StallTimeoutMs);
    if (s.MaxRecvSpeed <= 0)
        return stall;
    // A limited transfer is silent, by design, while it waits out the burst
    // it just read.
    const qint64 burstMs = 100 * qint64(limited_read_buffer(s)) * 1000 / s.MaxRecvSpeed;
    return int(std::min<qint64>(std::max<qint64>(stall, 2 * burstMs), INT_MAX));
}

int THTTPGetThread::RequestSentCallback(void* p, char*, char*, int, int)
{
    static_cast<THTTPGetThread*>(p)->m_timing.requestSent(Clock::now());
    return CURL_PREREQFUNC_OK;
}

bool THTTPGetThread::JoinCookies(CURL* easy)
{
    const TransferSettings& s = *m_settings;
    if (!s.Cookies)
        return true;
    FailureReason error;
    CURLSH* share = s.Cookies->Share(error);
    if (!share) {
        Fail(error);
        return false;
    }
    // The empty name turns the handle's cookie engine on without reading a
    // file: the share already holds the job's cookies.
    CURLcode rc = curl_easy_setopt(easy, CURLOPT_SHARE, share);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (rc != CURLE_OK) {
        Fail(FailureReason::withCode(FailureReason::Kind::CookiesRefused, rc));
        return false;
    }
    return true;
}
