// What libcurl calls back during one transfer's attempt: its headers, its body
// into the temporary file, its progress.

#include "net/http_get_thread.h"

#include "net/cookie_session.h"
#include "net/easy_info.h"
#include "net/header_list.h"
#include "net/http_get.h"
#include "net/http_get_thread_detail.h"
#include "net/retry_rules.h"
#include "job/content_type.h"
#include "net/split_url.h"
#include "net/temp_file.h"
#include "net/transfer_series.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <unistd.h>

using namespace std::chrono;
using namespace transfer_detail;

namespace {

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
        t->m_etag.clear();
        t->m_lastModified.clear();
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
    } else if (name == "etag") {
        t->m_etag = value;
    } else if (name == "last-modified") {
        t->m_lastModified = value;
    }
    return len;
}

bool THTTPGetThread::CheckResponse()
{
    m_checked = true;
    // Where libcurl has no status, the status line as read here stands in.
    const long status = easy_info(m_easy, CURLINFO_RESPONSE_CODE, m_status);
    if (status < 200 || status > 299) {
        Fail(FailureReason::status(status));
        m_statusRejected = true;
        return false;
    }
    // A page in place of a picture ("not found", a login wall, a hotlink
    // notice) fails as a 404 would, whatever its status; it is read and
    // dropped like an error page and never tried again.
    char* type = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type
        && is_html_type(QString::fromUtf8(type))) {
        Fail(FailureReason::of(Failure::WebPage));
        m_statusRejected = true;
        m_page = true;
        m_permanent = true;
        return false;
    }
    // A chunked body ends with its last chunk and an HTTP/2 body with its
    // stream: libcurl fails either when cut short. Otherwise only a length
    // tells a whole body from a truncated one.
    if (m_chunked)
        return true;
    if (m_badLength) {
        Fail(FailureReason::of(Failure::BadLength));
        m_permanent = true;
        return false;
    }
    if (m_haveLength || m_http2)
        return true;
    // An empty text reply without a length is the only one taken at its word.
    if (s.BinaryData || m_wire > 0 || m_gotBody) {
        Fail(FailureReason::of(Failure::NoLength));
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
        t->Fail(FailureReason::of(Failure::InflatesTooFar));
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
            t->Fail(FailureReason::file(errno, t->r.FileName));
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
