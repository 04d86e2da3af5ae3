#include "net/http_get_thread.h"

#include "net/cookie_session.h"
#include "net/easy_info.h"
#include "net/header_list.h"
#include "net/http_date.h"
#include "net/http_get.h"
#include "net/http_get_thread_detail.h"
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
using namespace transfer_detail;

namespace {

std::mutex g_liveMutex;
std::condition_variable g_liveChanged;
int g_live = 0;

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

FailureReason THTTPGetThread::Reason() const
{
    std::lock_guard lock(m_mutex);
    return m_reason;
}

void THTTPGetThread::Fail(FailureReason why)
{
    std::lock_guard lock(m_mutex);
    if (m_reason.isNone())
        m_reason = std::move(why);
}

void THTTPGetThread::Cancelled()
{
    {
        // The failure of the attempt before is not why it ends.
        std::lock_guard lock(m_mutex);
        m_reason = {};
    }
    Fail(FailureReason::cancelled());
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
        Fail(FailureReason::file(errno, r.FileName));
        m_permanent = true;
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_tempPath = std::move(path);
    return true;
}

void THTTPGetThread::ResetAttempt()
{
    {
        std::lock_guard lock(m_mutex);
        m_reason = {};
    }
    m_http2 = m_haveLength = m_badLength = m_chunked = false;
    m_length = -1;
    m_retryAfterMs.reset();
    m_gotHeader = m_gotBody = m_checked = m_accepted = m_statusRejected = m_permanent = false;
    m_status = 0;
    m_etag.clear();
    m_lastModified.clear();
    m_page = false;
    m_discarded = m_written = m_wire = 0;
    m_reported = -1;
    m_errorBuffer[0] = 0;
    m_hash.reset();

}

bool THTTPGetThread::BeginAttempt(CURL* easy, bool pipewait)
{
    ResetAttempt();

    if (m_terminated.load()) {
        Fail(FailureReason::cancelled());
        return false;
    }
    if (m_url.isEmpty()) {
        Fail(FailureReason::of(Failure::InvalidUrl));
        return false;
    }

    if (m_headers)
        curl_slist_free_all(m_headers);
    m_headers = make_header_list(HeaderLines());
    if (!m_headers) {
        Fail(FailureReason::curl(CURLE_OUT_OF_MEMORY, 0, m_host, s.ConnectTimeoutMs));
        return false;
    }

    m_easy = easy;
    if (!SetOptions(easy, pipewait)) {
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
        Fail(FailureReason::cancelled());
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

    bool transient = false;
    const bool ok = Judge(result, stalled, status, transient);
    if (ok) {
        m_fingerprint = m_hash.value();
        const char* final = easy_info<char*>(m_easy, CURLINFO_EFFECTIVE_URL, nullptr);
        m_finalUrl = final ? QString::fromUtf8(final) : r.URL;
        if (m_gotBody)
            link.pace = Pace{m_roundTripUs, duration_cast<microseconds>(m_lastActivity - m_firstByte).count()};
        m_succeeded.store(true);
        return Next::Done;
    }
    DropAttemptFile();
    return AfterFailure(transient);
}

std::time_t THTTPGetThread::ServerTime() const
{
    // Read as the file is published, not as the header arrives.
    return s.ServerTime && !m_lastModified.empty() ? http_date(m_lastModified) : -1;
}

bool THTTPGetThread::Judge(CURLcode result, bool stalled, long status, bool& transient)
{
    // What the attempt came to: a whole body, or a failure and whether
    // another attempt could change it.
    bool ok = false;
    transient = false;
    if (stalled) {
        Fail(FailureReason::stall(StallLimitMs()));
        transient = true;
    } else if (m_statusRejected) {
        transient = is_transient_status(status);
    } else if (m_permanent) {
        transient = false;
    } else if (result != CURLE_OK) {
        const long osErrno = easy_info(m_easy, CURLINFO_OS_ERRNO, 0L);
        Fail(FailureReason::curl(result, osErrno, m_host, s.ConnectTimeoutMs));
        // A chunked body that breaks its own framing will break it again.
        const bool badFraming = m_chunked && result == CURLE_RECV_ERROR && std::strstr(m_errorBuffer, "chunk");
        transient = is_transient_curl_error(result) && !badFraming;
    } else if (m_haveLength && !m_chunked && m_wire != m_length) {
        Fail(FailureReason::cutShort(m_wire, m_length));
        transient = true;
    } else if (s.CheckPictures && !CheckPicture(transient)) {
    } else {
        ok = true;
    }

    return ok;
}

THTTPGetThread::Next THTTPGetThread::FailAlong(const FailureReason& why, bool transient)
{
    if (m_terminated.load()) {
        Fail(FailureReason::cancelled());
        return Next::Done;
    }
    {
        std::lock_guard lock(m_mutex);
        m_reason = why;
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
