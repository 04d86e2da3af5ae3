// What libcurl calls back during one transfer's attempt: its headers, its body
// into the temporary file, its progress.

#include "net/http_get_thread.h"

#include "net/easy_info.h"
#include "net/http_get.h"
#include "net/http_get_thread_detail.h"
#include "job/content_type.h"
#include "net/temp_file.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using namespace std::chrono;
using namespace transfer_detail;

size_t THTTPGetThread::HeaderCallback(char* data, size_t size, size_t n, void* p)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    const size_t len = size * n;
    t->m_timing.touch(Clock::now());
    t->m_head.read(data, len);
    return len;
}

bool THTTPGetThread::CheckResponse()
{
    m_verdict.startCheck();
    // Where libcurl has no status, the status line as read here stands in.
    CURL* easy = m_easy.handle();
    const long status = easy_info(easy, CURLINFO_RESPONSE_CODE, m_head.status());
    if (status < 200 || status > 299) {
        Fail(FailureReason::status(status));
        m_verdict.rejectStatus();
        return false;
    }
    // A page in place of a picture ("not found", a login wall, a hotlink
    // notice) fails as a 404 would, whatever its status; it is read and
    // dropped like an error page and never tried again. With the check of
    // pictures on, the body's content tells, not its type (CheckPicture):
    // servers send real pictures as text/html too.
    char* type = nullptr;
    if (!m_settings->CheckPictures && curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type
        && is_html_type(QString::fromUtf8(type))) {
        Fail(FailureReason::of(Failure::WebPage));
        m_verdict.rejectPage();
        return false;
    }
    // A chunked body ends with its last chunk and an HTTP/2 body with its
    // stream: libcurl fails either when cut short. Otherwise only a length
    // tells a whole body from a truncated one, or the picture's own structure
    // (judged once the body is in, NoLengthWhole).
    if (m_head.chunked())
        return true;
    if (m_head.badLength()) {
        Fail(FailureReason::of(Failure::BadLength));
        m_verdict.failForGood();
        return false;
    }
    if (m_head.haveLength() || m_head.http2())
        return true;
    if (m_body.gotBody())
        return true;
    // An empty text reply without a length is the only one taken at its word.
    if (m_settings->BinaryData || m_body.wire() > 0) {
        Fail(FailureReason::of(Failure::NoLength));
        m_verdict.failForGood();
        return false;
    }
    return true;
}

bool THTTPGetThread::LengthUnknown() const
{
    return !m_head.chunked() && !m_head.haveLength() && !m_head.http2();
}

void THTTPGetThread::StartBody()
{
    m_body.startBody();
    m_verdict.setAccepted(CheckResponse());
    // The structure is walked as the body is written: for the check of
    // pictures, and for a body whose end nothing else proves.
    m_body.walkStructure(m_settings->CheckPictures || LengthUnknown());
    m_timing.firstByte();
    curl_off_t sent = 0, answered = 0;
    if (curl_easy_getinfo(m_easy.handle(), CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK
        && curl_easy_getinfo(m_easy.handle(), CURLINFO_STARTTRANSFER_TIME_T, &answered) == CURLE_OK)
        m_timing.setRoundTrip(std::max<int64_t>(0, int64_t(answered - sent)));
}

size_t THTTPGetThread::WriteCallback(char* data, size_t size, size_t n, void* p)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    const size_t len = size * n;
    t->m_timing.touch(Clock::now());
    if (t->m_terminated.load())
        return 0;
    if (t->m_request.Probe)
        return t->ProbeWrite(len);
    if (!t->m_verdict.checked())
        t->StartBody();
    if (!t->m_verdict.accepted()) {
        if (t->m_verdict.statusRejected() && t->m_body.discard(len, kErrorPageLimit))
            return len;
        return 0;
    }
    return t->WriteBody(data, len);
}

size_t THTTPGetThread::WriteBody(const char* data, size_t len)
{
    if (m_handOver.fd() < 0 && !OpenTemp())
        return 0;
    curl_off_t wire = 0;
    if (curl_easy_getinfo(m_easy.handle(), CURLINFO_SIZE_DOWNLOAD_T, &wire) != CURLE_OK)
        wire = m_body.wire();
    if (m_body.inflatesTooFar(len, qint64(wire), kInflateRatio, kInflateSlack)) {
        Fail(FailureReason::of(Failure::InflatesTooFar));
        m_verdict.failForGood();
        return 0;
    }
    const int fd = m_handOver.fd();
    const char* at = data;
    size_t left = len;
    while (left > 0) {
        const ssize_t w = ::write(fd, at, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            Fail(FailureReason::file(errno, m_request.FileName));
            m_verdict.failForGood();
            return 0;
        }
        at += w;
        left -= size_t(w);
    }
    m_body.wrote(data, len);
    return len;
}

int THTTPGetThread::ProgressCallback(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    // Bytes on the wire: a compressed body's percentage is against its length.
    auto* t = static_cast<THTTPGetThread*>(p);
    t->m_body.setWire(dlnow);
    if (t->m_request.Progress && t->m_verdict.accepted() && t->m_progress.news(dlnow)
        && t->m_progress.dueAt(Clock::now(), kReportInterval))
        t->PostProgress(t->m_head.knownLength(), dlnow);
    return 0;
}

void THTTPGetThread::FlushProgress(Clock::time_point now)
{
    if (m_request.Progress && m_verdict.accepted() && m_progress.news(m_body.wire())
        && m_progress.dueAt(now, kReportInterval))
        PostProgress(m_head.knownLength(), m_body.wire());
}

void THTTPGetThread::PostProgress(qint64 total, qint64 readed)
{
    m_progress.posted(readed);
    auto self = shared_from_this();
    onMainThread([self, total, readed] {
        self->m_progress.delivered();
        self->m_delivered = {total, readed};
        if (self->Owner)
            self->Owner->RelayProgress(self, total, readed);
    });
}

bool THTTPGetThread::StalledAt(Clock::time_point now) const
{
    // A transfer that waits for a connection to its server is not stalled.
    if (!m_timing.sent())
        return false;
    return m_timing.silentAt(now, milliseconds(StallLimitMs()));
}

int THTTPGetThread::PollMs() const
{
    return std::clamp(std::max(1, m_settings->StallTimeoutMs) / 4, 1, int(kReportInterval.count()));
}
