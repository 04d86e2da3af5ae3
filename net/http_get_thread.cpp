#include "net/http_get_thread.h"

#include "net/cookie_session.h"
#include "net/easy_info.h"
#include "net/failure_reason.h"
#include "net/header_list.h"
#include "net/http_get.h"
#include "net/retry_rules.h"
#include "job/content_type.h"
#include "net/split_url.h"
#include "net/temp_file.h"
#include "net/transfer_series.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <unistd.h>

using namespace std::chrono;

namespace {

// Progress reports are coalesced: a hand-off per network read would cost more
// than the read, and the eye cannot tell 20 ms apart.
constexpr auto kReportInterval = milliseconds(20);
constexpr long kReadBuffer = 256 * 1024;
constexpr long kSmallestReadBuffer = 1024;   // CURLOPT_BUFFERSIZE's minimum
// An error page is read to its end so that the connection stays usable; one
// larger than this is not worth it.
constexpr qint64 kErrorPageLimit = 64 * 1024;
// The parsed CA store is kept this long after its last use: parsing the
// system bundle costs milliseconds per connection.
constexpr long kCaCacheSeconds = 24 * 3600;
// A reply compressed though nobody asked may still be decoded, but never past
// this many times its size on the wire (plus a little): a few hundred
// kilobytes of zeros must not fill the disk.
constexpr qint64 kInflateRatio = 100;
constexpr qint64 kInflateSlack = 1024 * 1024;

std::mutex g_liveMutex;
std::condition_variable g_liveChanged;
int g_live = 0;

template <typename F>
void onMainThread(F&& f)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

bool allDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string trim(std::string s)
{
    const auto ws = " \t\r\n";
    s.erase(0, s.find_first_not_of(ws));
    const auto end = s.find_last_not_of(ws);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

THTTPGetThread::THTTPGetThread(std::shared_ptr<const TransferSettings> settings, TransferRequest request)
    : m_settings(std::move(settings)), s(*m_settings), r(std::move(request))
{
    const SplitUrlResult parts = SplitUrl(r.URL);
    m_url = RequestUrl(parts);
    m_secure = parts.secure;
    m_host = parts.host;
    if (!m_url.isEmpty())
        m_origin = QStringLiteral("%1://%2:%3")
                       .arg(parts.secure ? "https" : "http", parts.host.toLower())
                       .arg(parts.port)
                       .toStdString();
}

THTTPGetThread::~THTTPGetThread()
{
    if (m_headers)
        curl_slist_free_all(m_headers);
    if (m_fd >= 0)
        ::close(m_fd);
}

void THTTPGetThread::LiveAdd(int d)
{
    std::lock_guard lock(g_liveMutex);
    g_live += d;
    g_liveChanged.notify_all();
}

bool THTTPGetThread::WaitAllEnded(milliseconds limit)
{
    std::unique_lock lock(g_liveMutex);
    return g_liveChanged.wait_for(lock, limit, [] { return g_live == 0; });
}

void THTTPGetThread::Terminate()
{
    m_terminated.store(true);
    m_succeeded.store(false);
}

QString THTTPGetThread::ErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void THTTPGetThread::Fail(const QString& why)
{
    std::lock_guard lock(m_mutex);
    if (m_error.isEmpty())
        m_error = why;
}

void THTTPGetThread::Cancelled()
{
    {
        // The failure of the attempt before is not why it ends.
        std::lock_guard lock(m_mutex);
        m_error.clear();
    }
    Fail(reason_cancelled());
    Complete();
}

std::string THTTPGetThread::TakeTempPath()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_tempPath, {});
}

int THTTPGetThread::TakeTempFd()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_fd, -1);
}

void THTTPGetThread::DiscardTemp()
{
    const std::string path = TakeTempPath();
    if (!path.empty())
        ::unlink(path.c_str());
}

void THTTPGetThread::DropAttemptFile()
{
    DiscardTemp();
    const int fd = TakeTempFd();
    if (fd >= 0)
        ::close(fd);
}

bool THTTPGetThread::OpenTemp()
{
    // Beside the target, so that it takes the target's name on one file
    // system; where it needs a name, a short one of its own, so that any
    // name the target may have still fits.
    std::string path;
    const int fd = open_temp_file(folder_of(QFile::encodeName(r.FileName).toStdString()), path);
    if (fd < 0) {
        Fail(reason_for_file_error(errno));
        m_permanent = true;
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_tempPath = std::move(path);
    return true;
}

bool THTTPGetThread::BeginAttempt(CURL* easy, bool pipewait)
{
    {
        std::lock_guard lock(m_mutex);
        m_error.clear();
    }
    m_http2 = m_haveLength = m_badLength = m_chunked = false;
    m_length = -1;
    m_retryAfterMs.reset();
    m_gotHeader = m_gotBody = m_checked = m_accepted = m_statusRejected = m_permanent = false;
    m_status = 0;
    m_discarded = m_written = m_wire = 0;
    m_reported = -1;
    m_errorBuffer[0] = 0;
    m_hash.reset();

    if (m_terminated.load()) {
        Fail(reason_cancelled());
        return false;
    }
    if (m_url.isEmpty()) {
        Fail(reason_for(Failure::InvalidUrl));
        return false;
    }

    if (m_headers)
        curl_slist_free_all(m_headers);
    m_headers = make_header_list(HeaderLines());
    if (!m_headers) {
        Fail(reason_for_curl(CURLE_OUT_OF_MEMORY, 0, m_host, s.ConnectTimeoutMs));
        return false;
    }

    m_easy = easy;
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
    PIXLOVEC_SET(CURLOPT_URL, m_url.constData());
    PIXLOVEC_SET(CURLOPT_PRIVATE, static_cast<void*>(this));
    PIXLOVEC_SET(CURLOPT_NOSIGNAL, 1L);
    PIXLOVEC_SET(CURLOPT_ERRORBUFFER, static_cast<char*>(m_errorBuffer));
    // HTTP/1.1 with keep-alive, and HTTP/2 wherever TLS offers it: a series
    // runs over one connection.
    PIXLOVEC_SET(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Transfers started together wait for the first connection to tell
    // whether it multiplexes, instead of each opening one.
    PIXLOVEC_SET(CURLOPT_PIPEWAIT, pipewait ? 1L : 0L);
    PIXLOVEC_SET(CURLOPT_FRESH_CONNECT, m_fresh ? 1L : 0L);
    m_fresh = false;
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
    PIXLOVEC_SET(CURLOPT_HTTPHEADER, m_headers);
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
    m_requestSent = false;
    PIXLOVEC_SET(CURLOPT_PREREQFUNCTION, &THTTPGetThread::RequestSentCallback);
    PIXLOVEC_SET(CURLOPT_PREREQDATA, static_cast<void*>(this));
    if (s.MaxRecvSpeed > 0) {
        // The job shares its budget among its transfers; such a transfer has
        // a handle of its own, so its buffer size is always taken.
        PIXLOVEC_SET(CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(s.MaxRecvSpeed));
        PIXLOVEC_SET(CURLOPT_BUFFERSIZE, LimitedReadBuffer());
    }
#undef PIXLOVEC_SET
    if (rejected != CURLE_OK) {
        Fail(reason_option_refused(rejectedName, rejected));
        m_easy = nullptr;
        return false;
    }
    if (!JoinCookies(easy))
        return false;

    m_lastActivity = Clock::now();
    // A small image needs no report before its last one.
    m_lastReport = m_lastActivity;
    if (r.Probe && !BeginProbe(easy)) {
        m_easy = nullptr;
        return false;
    }
    return true;
}

QByteArrayList THTTPGetThread::HeaderLines() const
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

long THTTPGetThread::LimitedReadBuffer() const
{
    // libcurl paces a limited transfer between its reads, but reads up to a
    // hundred buffers at once while the socket has data: with a large buffer a
    // picture that the network delivers fast would arrive unpaced. A fifth of
    // a second's worth in those hundred reads keeps the pace.
    return std::clamp<long>(long(s.MaxRecvSpeed / 500), kSmallestReadBuffer, kReadBuffer);
}

int THTTPGetThread::StallLimitMs() const
{
    const int stall = std::max(1, s.StallTimeoutMs);
    if (s.MaxRecvSpeed <= 0)
        return stall;
    // A limited transfer is silent, by design, while it waits out the burst
    // it just read.
    const qint64 burstMs = 100 * qint64(LimitedReadBuffer()) * 1000 / s.MaxRecvSpeed;
    return int(std::min<qint64>(std::max<qint64>(stall, 2 * burstMs), INT_MAX));
}

int THTTPGetThread::RequestSentCallback(void* p, char*, char*, int, int)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    t->m_requestSent = true;
    t->m_lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

bool THTTPGetThread::JoinCookies(CURL* easy)
{
    if (!s.Cookies)
        return true;
    QString error;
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
        Fail(reason_cookies_refused(rc));
        return false;
    }
    return true;
}

size_t THTTPGetThread::HeaderCallback(char* data, size_t size, size_t n, void* p)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    const size_t len = size * n;
    t->m_lastActivity = Clock::now();
    t->m_gotHeader = true;
    const std::string line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or a 100): its own headers decide.
        t->m_http2 = line.rfind("HTTP/2", 0) == 0 || line.rfind("HTTP/3", 0) == 0;
        const auto space = line.find(' ');
        t->m_status = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
        t->m_haveLength = t->m_badLength = t->m_chunked = false;
        t->m_length = -1;
        t->m_retryAfterMs.reset();
        t->m_lastModified = -1;
        return len;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return len;
    const std::string name = lower(trim(line.substr(0, colon)));
    const std::string value = trim(line.substr(colon + 1));
    if (name == "content-length") {
        // libcurl alone would take "12abc" as 12.
        if (!allDigits(value) || value.size() > 18) {
            t->m_badLength = true;
            t->m_haveLength = false;
        } else {
            t->m_length = std::stoll(value);
            t->m_haveLength = true;
        }
    } else if (name == "transfer-encoding" && !t->m_http2) {
        t->m_chunked = lower(value).find("chunked") != std::string::npos;
    } else if (name == "retry-after") {
        t->m_retryAfterMs = parse_retry_after(value, std::time(nullptr));
    } else if (name == "last-modified") {
        t->m_lastModified = curl_getdate(value.c_str(), nullptr);
    }
    return len;
}

bool THTTPGetThread::CheckResponse()
{
    m_checked = true;
    // Where libcurl has no status, the status line as read here stands in.
    const long status = easy_info(m_easy, CURLINFO_RESPONSE_CODE, m_status);
    if (status < 200 || status > 299) {
        Fail(reason_for_status(status));
        m_statusRejected = true;
        return false;
    }
    // A page in place of a picture ("not found", a login wall, a hotlink
    // notice) fails as a 404 would, whatever its status; it is read and
    // dropped like an error page and never tried again.
    char* type = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type
        && is_html_type(QString::fromUtf8(type))) {
        Fail(reason_for(Failure::WebPage));
        m_statusRejected = true;
        m_permanent = true;
        return false;
    }
    // A chunked body ends with its last chunk and an HTTP/2 body with its
    // stream: libcurl fails either when cut short. Otherwise only a length
    // tells a whole body from a truncated one.
    if (m_chunked)
        return true;
    if (m_badLength) {
        Fail(reason_for(Failure::BadLength));
        m_permanent = true;
        return false;
    }
    if (m_haveLength || m_http2)
        return true;
    // An empty text reply without a length is the only one taken at its word.
    if (s.BinaryData || m_wire > 0 || m_gotBody) {
        Fail(reason_for(Failure::NoLength));
        m_permanent = true;
        return false;
    }
    return true;
}

size_t THTTPGetThread::WriteCallback(char* data, size_t size, size_t n, void* p)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    const size_t len = size * n;
    t->m_lastActivity = Clock::now();
    if (t->m_terminated.load())
        return 0;
    if (t->r.Probe)
        return t->ProbeWrite(len);
    if (!t->m_checked) {
        t->m_gotBody = true;
        t->m_accepted = t->CheckResponse();
        t->m_firstByte = t->m_lastActivity;
        curl_off_t sent = 0, answered = 0;
        if (curl_easy_getinfo(t->m_easy, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK
            && curl_easy_getinfo(t->m_easy, CURLINFO_STARTTRANSFER_TIME_T, &answered) == CURLE_OK)
            t->m_roundTripUs = std::max<int64_t>(0, int64_t(answered - sent));
    }
    if (!t->m_accepted) {
        if (t->m_statusRejected && t->m_discarded + qint64(len) <= kErrorPageLimit) {
            t->m_discarded += qint64(len);
            return len;
        }
        return 0;
    }
    if (t->m_fd < 0 && !t->OpenTemp())
        return 0;
    curl_off_t wire = 0;
    if (curl_easy_getinfo(t->m_easy, CURLINFO_SIZE_DOWNLOAD_T, &wire) != CURLE_OK)
        wire = t->m_wire;
    if (t->m_written + qint64(len) > kInflateRatio * qint64(wire) + kInflateSlack) {
        t->Fail(reason_for(Failure::InflatesTooFar));
        t->m_permanent = true;
        return 0;
    }
    const char* at = data;
    size_t left = len;
    while (left > 0) {
        const ssize_t w = ::write(t->m_fd, at, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t->Fail(reason_for_file_error(errno));
            t->m_permanent = true;
            return 0;
        }
        at += w;
        left -= size_t(w);
    }
    t->m_written += qint64(len);
    t->m_hash.add(data, len);
    return len;
}

qint64 THTTPGetThread::ReportTotal() const
{
    return m_haveLength && !m_chunked ? m_length : -1;
}

int THTTPGetThread::ProgressCallback(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    // Bytes on the wire: a compressed body's percentage is against its length.
    auto* t = static_cast<THTTPGetThread*>(p);
    t->m_wire = dlnow;
    if (t->r.Progress && t->m_accepted && dlnow > 0 && dlnow != t->m_reported && !t->ReportPending.load()) {
        const auto now = Clock::now();
        if (now - t->m_lastReport >= kReportInterval) {
            t->m_lastReport = now;
            t->PostProgress(t->ReportTotal(), dlnow);
        }
    }
    return 0;
}

void THTTPGetThread::FlushProgress(Clock::time_point now)
{
    if (r.Progress && m_accepted && m_wire > 0 && m_wire != m_reported && !ReportPending.load()
        && now - m_lastReport >= kReportInterval) {
        m_lastReport = now;
        PostProgress(ReportTotal(), m_wire);
    }
}

void THTTPGetThread::PostProgress(qint64 total, qint64 readed)
{
    m_reported = readed;
    ReportPending.store(true);
    auto self = shared_from_this();
    onMainThread([self, total, readed] {
        self->ReportPending.store(false);
        if (self->Owner)
            self->Owner->RelayProgress(self, total, readed);
    });
}

bool THTTPGetThread::StalledAt(Clock::time_point now) const
{
    if (!m_requestSent)
        return false;
    return now - m_lastActivity > milliseconds(StallLimitMs());
}

int THTTPGetThread::PollMs() const
{
    return std::clamp(std::max(1, s.StallTimeoutMs) / 4, 1, int(kReportInterval.count()));
}

THTTPGetThread::Next THTTPGetThread::EndAttempt(CURLcode result, bool stalled)
{
    CURL* easy = m_easy;
    const long status = easy_info(easy, CURLINFO_RESPONSE_CODE, m_status);
    const long connects = easy_info(easy, CURLINFO_NUM_CONNECTS, 0L);
    m_connects += int(connects);
    const char* type = easy_info<char*>(easy, CURLINFO_CONTENT_TYPE, nullptr);
    m_contentType = type ? QString::fromUtf8(type) : QString();
    curl_off_t wire = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &wire) == CURLE_OK)
        m_wire = wire;
    // Whether a connection (with its TLS handshake) was ever made: without
    // one the server could not be reached at all.
    curl_off_t connected = 0;
    if (curl_easy_getinfo(easy, m_secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connected) != CURLE_OK)
        connected = 0;
    m_unreached = !m_gotHeader && connected == 0 && (result != CURLE_OK || stalled);
    // The handle goes back to the engine's pool after this.
    struct Detach {
        CURL*& easy;
        ~Detach() { easy = nullptr; }
    } detach {m_easy};

    if (m_terminated.load()) {
        Fail(reason_cancelled());
        DropAttemptFile();
        return Next::Done;
    }

    // A request on a kept connection that the server had given up on fails
    // before any byte of the response, or is answered "408 Request Timeout":
    // neither is the server's answer to it, so it goes once more on a new
    // connection. (libcurl resends some of these itself.)
    const bool droppedBeforeAnswer = !m_gotHeader
        && (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING);
    if (!m_freshTried && connects == 0 && !stalled && (droppedBeforeAnswer || status == 408)) {
        m_freshTried = true;
        m_fresh = true;
        DropAttemptFile();
        return Next::Again;
    }
    if (r.Probe)
        return EndProbe(result, stalled, status, droppedBeforeAnswer);

    if (result == CURLE_OK && !stalled && !m_checked)
        m_accepted = CheckResponse();   // an empty body is judged here

    bool ok = false;
    bool transient = false;
    if (stalled) {
        Fail(reason_for_stall(StallLimitMs()));
        transient = true;
    } else if (m_statusRejected) {
        transient = is_transient_status(status);
    } else if (m_permanent) {
        transient = false;
    } else if (result != CURLE_OK) {
        const long osErrno = easy_info(easy, CURLINFO_OS_ERRNO, 0L);
        Fail(reason_for_curl(result, osErrno, m_host, s.ConnectTimeoutMs));
        // A chunked body that breaks its own framing will break it again.
        const bool badFraming = m_chunked && result == CURLE_RECV_ERROR && std::strstr(m_errorBuffer, "chunk");
        transient = is_transient_curl_error(result) && !badFraming;
    } else if (m_haveLength && !m_chunked && m_wire != m_length) {
        Fail(reason_cut_short(m_wire, m_length));
        transient = true;
    } else if (!CheckPicture(transient)) {
    } else {
        ok = true;
    }

    if (ok) {
        m_fingerprint = m_hash.value();
        const char* final = easy_info<char*>(easy, CURLINFO_EFFECTIVE_URL, nullptr);
        m_finalUrl = final ? QString::fromUtf8(final) : r.URL;
        if (m_gotBody)
            link.pace = Pace{m_roundTripUs, duration_cast<microseconds>(m_lastActivity - m_firstByte).count()};
        m_succeeded.store(true);
        return Next::Done;
    }
    DropAttemptFile();
    return AfterFailure(transient);
}

THTTPGetThread::Next THTTPGetThread::FailAlong(const QString& why, bool transient)
{
    if (m_terminated.load()) {
        Fail(reason_cancelled());
        return Next::Done;
    }
    {
        std::lock_guard lock(m_mutex);
        m_error = why;
    }
    return AfterFailure(transient);
}

THTTPGetThread::Next THTTPGetThread::AfterFailure(bool transient)
{
    m_lastTransient = transient;
    if (!transient || m_attempt >= s.Retries)
        return Next::Done;

    ++m_attempt;
    const int64_t wait = retry_wait_ms(m_attempt, s.RetryBaseMs, s.RetryMaxMs, m_retryAfterMs, s.RetryAfterMaxMs);
    m_waitUntil = Clock::now() + milliseconds(wait);
    auto self = shared_from_this();
    const int attempt = m_attempt;
    const int of = s.Retries;
    onMainThread([self, attempt, of, wait] {
        if (self->Owner)
            self->Owner->RelayRetry(self, attempt, of, wait);
        else if (auto series = self->Series.lock())
            series->noteRetry(self.get(), {attempt, of, wait});
    });
    return Next::Wait;
}

PaceFigures THTTPGetThread::Figures(Clock::time_point now) const
{
    PaceFigures f;
    f.requestSent = m_requestSent;
    f.gotHeader = m_gotHeader;
    f.last = link.lastPace();
    f.success = !m_statusRejected && m_status >= 200 && m_status <= 299;
    f.http2 = m_http2;
    if (m_http2 && m_gotHeader) {
        const char* type = easy_info<char*>(m_easy, CURLINFO_CONTENT_TYPE, nullptr);
        f.page = type && is_html_type(QString::fromUtf8(type));
    }
    f.accepted = m_accepted;
    f.knownLength = m_haveLength && !m_chunked;
    f.length = m_length;
    f.wire = m_wire;
    f.sinceFirstByteUs = duration_cast<microseconds>(now - m_firstByte).count();
    f.roundTripUs = m_roundTripUs;
    return f;
}

void THTTPGetThread::Complete()
{
    m_completed = true;
    if (m_terminated.load())
        m_succeeded.store(false);
    // The last report travels with the completion, so a small image costs one
    // hand-off.
    // A transfer asked for early repeats its last report: that one may have
    // gone to nobody, as it was taken over later.
    m_finalReport = m_succeeded.load() && r.Progress && m_wire > 0 && (m_wire != m_reported || r.Early);
    auto self = shared_from_this();
    const qint64 total = ReportTotal();
    const qint64 readed = m_wire;
    onMainThread([self, total, readed] {
        if (self->Owner && self->m_finalReport)
            self->Owner->RelayProgress(self, total, readed);
        if (self->Owner) {
            self->Owner->TransferEnded(self);
            return;
        }
        const auto series = self->Series.lock();
        if (!series || !series->noteEnded(self.get()))
            self->DiscardTemp();
    });
    LiveAdd(-1);
}
