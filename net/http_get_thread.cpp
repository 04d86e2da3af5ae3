#include "net/http_get_thread.h"

#include "net/cookie_session.h"
#include "net/easy_info.h"
#include "net/http_date.h"
#include "net/http_get.h"
#include "net/host_health.h"
#include "net/http_get_thread_detail.h"
#include "net/retry_rules.h"
#include "job/content_type.h"
#include "net/temp_file.h"
#include "net/transfer_series.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>

using namespace std::chrono;
using namespace transfer_detail;

namespace {

std::mutex g_liveMutex;
std::condition_variable g_liveChanged;
int g_live = 0;

} // namespace

THTTPGetThread::THTTPGetThread(std::shared_ptr<const TransferSettings> settings, TransferRequest request)
    : m_settings(std::move(settings)), m_request(std::move(request)), m_address(m_request.URL)
{
}

THTTPGetThread::~THTTPGetThread() = default;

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

void THTTPGetThread::Fail(FailureReason why)
{
    m_handOver.fail(std::move(why));
}

void THTTPGetThread::Cancelled()
{
    // The failure of the attempt before is not why it ends.
    m_handOver.replaceReason(FailureReason::cancelled());
    Complete();
}

bool THTTPGetThread::OpenTemp()
{
    // Beside the target, so that it takes the target's name on one file
    // system; where it needs a name, a short one of its own, so that any
    // name the target may have still fits.
    std::string path;
    const int fd = open_temp_file(folder_of(QFile::encodeName(m_request.FileName).toStdString()), path);
    if (fd < 0) {
        Fail(FailureReason::file(errno, m_request.FileName));
        m_verdict.failForGood();
        return false;
    }
    m_handOver.setTemp(fd, std::move(path));
    return true;
}

void THTTPGetThread::ResetAttempt()
{
    m_handOver.replaceReason({});
    m_head.reset();
    m_verdict.reset();
    m_body.reset();
    m_progress.reset();
    m_easy.clearError();
}

bool THTTPGetThread::BeginAttempt(CURL* easy, bool pipewait)
{
    ResetAttempt();

    if (m_terminated.load()) {
        Fail(FailureReason::cancelled());
        return false;
    }
    if (m_address.url().isEmpty()) {
        Fail(FailureReason::of(Failure::InvalidUrl));
        return false;
    }
    if (!m_easy.setHeaders(header_lines(*m_settings))) {
        Fail(FailureReason::curl(CURLE_OUT_OF_MEMORY, 0, m_address.host(), m_settings->ConnectTimeoutMs));
        return false;
    }

    m_easy.attach(easy);
    if (!SetOptions(easy, pipewait)) {
        m_easy.detach();
        return false;
    }
    if (!JoinCookies(easy))
        return false;

    const auto now = Clock::now();
    m_timing.touch(now);
    // A small image needs no report before its last one.
    m_progress.start(now);
    if (m_request.Probe && !BeginProbe(easy)) {
        m_easy.detach();
        return false;
    }
    return true;
}

THTTPGetThread::AttemptFacts THTTPGetThread::ReadAttempt(CURLcode result, bool stalled)
{
    CURL* easy = m_easy.handle();
    AttemptFacts facts;
    facts.status = easy_info(easy, CURLINFO_RESPONSE_CODE, m_head.status());
    facts.connects = easy_info(easy, CURLINFO_NUM_CONNECTS, 0L);
    m_outcome.setContentType(easy_info<char*>(easy, CURLINFO_CONTENT_TYPE, nullptr));
    curl_off_t wire = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &wire) == CURLE_OK)
        m_body.setWire(wire);
    // Whether a connection (with its TLS handshake) was ever made: without
    // one the server could not be reached at all.
    curl_off_t connected = 0;
    if (curl_easy_getinfo(easy, m_address.secure() ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connected)
        != CURLE_OK)
        connected = 0;
    m_history.ended(int(facts.connects), !m_head.got() && connected == 0 && (result != CURLE_OK || stalled));
    return facts;
}

void THTTPGetThread::NoteAttempt(long status)
{
    if (m_settings->OnAttempt)
        m_settings->OnAttempt({m_request.Probe && !m_request.RangedProbe ? "HEAD" : "GET",
                               QUrl(m_request.URL).toString(QUrl::RemoveUserInfo), m_head.got() ? status : 0});
    if (m_settings->Hosts)
        m_settings->Hosts->note(Origin(), {!m_history.unreached(), status, m_head.retryAfterMs()}, Clock::now(),
                                m_settings->RetryAfterMaxMs);
}

bool THTTPGetThread::DroppedBeforeAnswer(CURLcode result) const
{
    return !m_head.got() && (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING);
}

bool THTTPGetThread::ResendFresh(const AttemptFacts& facts, bool stalled, bool dropped) const
{
    // A request on a kept connection that the server had given up on fails
    // before any byte of the response, or is answered "408 Request Timeout":
    // neither is the server's answer to it, so it goes once more on a new
    // connection. (libcurl resends some of these itself.)
    return !m_history.freshTried() && facts.connects == 0 && !stalled && (dropped || facts.status == 408);
}

THTTPGetThread::Next THTTPGetThread::EndAttempt(CURLcode result, bool stalled)
{
    const AttemptFacts facts = ReadAttempt(result, stalled);
    // The handle goes back to the engine's pool after this.
    struct Detach {
        EasyAttempt& easy;
        ~Detach() { easy.detach(); }
    } detach {m_easy};

    if (m_terminated.load()) {
        Fail(FailureReason::cancelled());
        m_handOver.drop();
        return Next::Done;
    }
    NoteAttempt(facts.status);

    const bool droppedBeforeAnswer = DroppedBeforeAnswer(result);
    if (ResendFresh(facts, stalled, droppedBeforeAnswer)) {
        m_history.sendFresh();
        m_handOver.drop();
        return Next::Again;
    }
    if (m_request.Probe)
        return EndProbe(result, stalled, facts.status, droppedBeforeAnswer);

    if (result == CURLE_OK && !stalled && !m_verdict.checked())
        m_verdict.setAccepted(CheckResponse());   // an empty body is judged here

    bool transient = false;
    if (Judge(result, stalled, facts.status, transient)) {
        m_body.keep();
        m_outcome.setFinalUrl(easy_info<char*>(m_easy.handle(), CURLINFO_EFFECTIVE_URL, nullptr), m_request.URL);
        if (m_body.gotBody())
            link.pace = m_timing.pace();
        m_succeeded.store(true);
        return Next::Done;
    }
    m_handOver.drop();
    return AfterFailure(transient);
}

std::time_t THTTPGetThread::ServerTime() const
{
    // Read as the file is published, not as the header arrives.
    return m_settings->ServerTime && !m_head.lastModified().empty() ? http_date(m_head.lastModified()) : -1;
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
    } else if (m_verdict.statusRejected()) {
        transient = is_transient_status(status);
    } else if (m_verdict.permanent()) {
        transient = false;
    } else if (result != CURLE_OK) {
        const long osErrno = easy_info(m_easy.handle(), CURLINFO_OS_ERRNO, 0L);
        Fail(FailureReason::curl(result, osErrno, m_address.host(), m_settings->ConnectTimeoutMs));
        // A chunked body that breaks its own framing will break it again.
        const bool badFraming = m_head.chunked() && result == CURLE_RECV_ERROR && std::strstr(m_easy.error(), "chunk");
        transient = is_transient_curl_error(result) && !badFraming;
    } else if (m_head.haveLength() && !m_head.chunked() && m_body.wire() != m_head.length()) {
        Fail(FailureReason::cutShort(m_body.wire(), m_head.length()));
        transient = true;
    } else if (LengthUnknown() && m_body.gotBody()
               && m_body.structure().kind != PictureStructureResult::Kind::Whole) {
        // Ended by the connection's close: only a picture that reached its
        // own end is known to be whole.
        Fail(FailureReason::of(Failure::NoLength));
    } else if (m_settings->CheckPictures && !CheckPicture(transient)) {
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
    m_handOver.replaceReason(why);
    return AfterFailure(transient);
}

bool THTTPGetThread::HostDown() const
{
    return m_settings->Hosts && host_down(m_settings->Hosts->of(Origin()));
}

bool THTTPGetThread::HoldForHost(Clock::time_point now)
{
    if (!m_settings->Hosts)
        return false;
    const auto until = host_paused(m_settings->Hosts->of(Origin()), now);
    if (until)
        m_history.holdUntil(*until);
    return until.has_value();
}

THTTPGetThread::Next THTTPGetThread::AfterFailure(bool transient)
{
    m_history.failed(transient);
    const TransferSettings& s = *m_settings;
    // A host that is down is not asked again: the failure stands as it is.
    if (!transient || m_history.further() >= s.Retries || HostDown())
        return Next::Done;

    const int attempt = m_history.further() + 1;
    const int64_t wait = retry_wait_ms(attempt, s.RetryBaseMs, s.RetryMaxMs, m_head.retryAfterMs(), s.RetryAfterMaxMs);
    m_history.again(Clock::now() + milliseconds(wait));
    auto self = shared_from_this();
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
    f.requestSent = m_timing.sent();
    f.gotHeader = m_head.got();
    f.last = link.lastPace();
    f.success = !m_verdict.statusRejected() && m_head.status() >= 200 && m_head.status() <= 299;
    f.http2 = m_head.http2();
    if (m_head.http2() && m_head.got()) {
        const char* type = easy_info<char*>(m_easy.handle(), CURLINFO_CONTENT_TYPE, nullptr);
        f.page = type && is_html_type(QString::fromUtf8(type));
    }
    f.accepted = m_verdict.accepted();
    f.knownLength = m_head.knownLength() >= 0;
    f.length = m_head.length();
    f.wire = m_body.wire();
    f.sinceFirstByteUs = m_timing.sinceFirstByteUs(now);
    f.roundTripUs = m_timing.roundTripUs();
    return f;
}

void THTTPGetThread::Complete()
{
    m_outcome.complete();
    if (m_terminated.load())
        m_succeeded.store(false);
    // The last report travels with the completion, so a small image costs one
    // hand-off.
    // A transfer asked for early repeats its last report: that one may have
    // gone to nobody, as it was taken over later.
    m_progress.settleFinal(m_succeeded.load() && m_request.Progress, m_body.wire(), m_request.Early);
    auto self = shared_from_this();
    const qint64 total = m_head.knownLength();
    const qint64 readed = m_body.wire();
    onMainThread([self, total, readed] {
        if (self->Owner && self->m_progress.hasFinal())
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
