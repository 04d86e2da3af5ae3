#include "net/http_get_thread.h"

#include "net/http_get.h"
#include "net/head_start.h"
#include "net/split_url.h"
#include "net/temp_file.h"
#include "net/transfer_thread.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <curl/curl.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

// Progress reports are coalesced: a blocking hand-off per network read would
// cap the transfer at a few MB/s, and the eye cannot tell 20 ms apart.
constexpr auto kReportInterval = milliseconds(20);
constexpr long kReadBuffer = 256 * 1024;

std::mutex g_liveMutex;
std::condition_variable g_liveChanged;
int g_live = 0;

void liveAdd(int d)
{
    std::lock_guard lock(g_liveMutex);
    g_live += d;
    g_liveChanged.notify_all();
}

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

} // namespace

THTTPGetThread::THTTPGetThread(TransferSettings settings) : s(std::move(settings)) {}

THTTPGetThread::~THTTPGetThread()
{
    CloseFile();
}

bool THTTPGetThread::WaitAllEnded(milliseconds limit)
{
    std::unique_lock lock(g_liveMutex);
    return g_liveChanged.wait_for(lock, limit, [] { return g_live == 0; });
}

void THTTPGetThread::Start(THTTPGet* owner, TransferThread& thread)
{
    Owner = owner;
    liveAdd(1);
    thread.run(shared_from_this());
}

void THTTPGetThread::Execute(void* multi, void* easy, HeadStart* head)
{
    m_head = head;
    RunTransfer(multi, easy);
    if (m_retryFresh) {
        // Nothing of the response had arrived: the same request again.
        m_retryFresh = false;
        m_allowHead = false;
        m_gotHeader = false;
        m_headSocket = -1;
        {
            std::lock_guard lock(m_mutex);
            m_error.clear();
        }
        RunTransfer(multi, easy);
    }
    // Queued after every earlier progress report; the last report travels
    // with the completion, so a small image costs one hand-off.
    auto self = shared_from_this();
    onMainThread([self] {
        if (self->Owner && self->m_finalReport)
            self->Owner->RelayProgress(self, self->m_totalSize, self->m_readed.load());
        if (self->Owner)
            self->Owner->TransferEnded(self);
        else
            self->DiscardTemp();
    });
    liveAdd(-1);
}

void THTTPGetThread::Terminate()
{
    m_terminated.store(true);
    m_succeeded.store(false);
    std::lock_guard lock(m_mutex);
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

QString THTTPGetThread::ErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::string THTTPGetThread::TakeTempPath()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_tempPath, {});
}

void THTTPGetThread::DiscardTemp()
{
    const std::string path = TakeTempPath();
    if (!path.empty())
        ::unlink(path.c_str());
}

void THTTPGetThread::Fail(const QString& why)
{
    std::lock_guard lock(m_mutex);
    if (m_error.isEmpty())
        m_error = why;
}

void THTTPGetThread::CloseFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::string THTTPGetThread::TargetDir() const
{
    const std::string target = QFile::encodeName(s.FileName).toStdString();
    const auto slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

bool THTTPGetThread::OpenTemp()
{
    if (m_head) {
        int fd = -1;
        std::string path;
        if (m_head->takeSpare(TargetDir(), fd, path)) {
            m_fd = fd;
            std::lock_guard lock(m_mutex);
            m_tempPath = std::move(path);
            return true;
        }
    }
    // A unique name beside the target: the rename over the target stays on one
    // file system, and two programs saving the same name never share a file.
    std::string path;
    const int fd = create_temp_file(QFile::encodeName(s.FileName).toStdString() + ".", path);
    if (fd < 0) {
        Fail(QStringLiteral("Cannot create file \"%1\". %2")
                 .arg(s.FileName, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_fd = fd;
    std::lock_guard lock(m_mutex);
    m_tempPath = std::move(path);
    return true;
}

size_t THTTPGetThread::HeaderCallback(char* data, size_t size, size_t n, void* p)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    const size_t len = size * n;
    t->m_lastActivity = steady_clock::now();
    t->m_gotHeader = true;
    std::string line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect): its own headers decide.
        t->m_haveLength = false;
        t->m_badLength = false;
        t->m_totalSize = 0;
        return len;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return len;
    std::string name = line.substr(0, colon);
    for (auto& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (trim(name) != "content-length")
        return len;
    const std::string value = trim(line.substr(colon + 1));
    // libcurl alone would take "12abc" as 12.
    if (!allDigits(value) || value.size() > 18) {
        t->m_badLength = true;
        t->m_haveLength = false;
        return len;
    }
    t->m_totalSize = std::stoll(value);
    t->m_haveLength = true;
    return len;
}

bool THTTPGetThread::CheckResponse()
{
    m_checked = true;
    long status = 0;
    // Called from inside the transfer, where the easy handle is the only one in use.
    curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        Fail(QStringLiteral("HTTP status %1").arg(status));
        return false;
    }
    if (m_badLength) {
        Fail(QStringLiteral("Invalid Content-Length header"));
        return false;
    }
    if (!m_haveLength && s.BinaryData) {
        Fail(QStringLiteral("No Content-Length header"));
        return false;
    }
    return true;
}

size_t THTTPGetThread::WriteCallback(char* data, size_t size, size_t n, void* p)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    const size_t len = size * n;
    t->m_lastActivity = steady_clock::now();
    if (t->m_terminated.load())
        return 0;
    if (!t->m_checked && !t->CheckResponse())
        return 0;
    if (t->m_fd < 0 && !t->OpenTemp())
        return 0;
    const char* at = data;
    size_t left = len;
    while (left > 0) {
        const ssize_t w = ::write(t->m_fd, at, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            t->Fail(QStringLiteral("Cannot write file \"%1\". %2")
                        .arg(t->s.FileName, QString::fromLocal8Bit(std::strerror(errno))));
            return 0;
        }
        at += w;
        left -= size_t(w);
    }
    t->ChunkBytes = len;
    t->m_readed.fetch_add(qint64(len));
    if (t->s.Progress) {
        const auto now = t->m_lastActivity;
        if (now - t->m_lastReport >= kReportInterval && !t->ReportPending.load()) {
            t->m_lastReport = now;
            t->PostProgress();
        }
    }
    return len;
}

int THTTPGetThread::OpenSocket(void* p, int purpose, void* a)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    auto* address = static_cast<curl_sockaddr*>(a);
    if (purpose == CURLSOCKTYPE_IPCXN && t->m_head && t->m_allowHead && t->m_headSocket < 0) {
        const int fd = t->m_head->takeConnection(&address->addr, address->addrlen);
        if (fd >= 0) {
            t->m_headSocket = fd;
            return fd;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int THTTPGetThread::SocketOptions(void* p, int fd, int)
{
    auto* t = static_cast<THTTPGetThread*>(p);
    return fd == t->m_headSocket ? CURL_SOCKOPT_ALREADY_CONNECTED : CURL_SOCKOPT_OK;
}

void THTTPGetThread::PostProgress()
{
    const qint64 total = m_totalSize;
    const qint64 readed = m_readed.load();
    m_reportedReaded = readed;
    ReportPending.store(true);
    auto self = shared_from_this();
    onMainThread([self, total, readed] {
        self->ReportPending.store(false);
        if (self->Owner)
            self->Owner->RelayProgress(self, total, readed);
    });
}

void THTTPGetThread::RunTransfer(void* multiHandle, void* easyHandle)
{
    const SplitUrlResult parts = SplitUrl(s.URL);
    const QByteArray url = RequestUrl(parts);
    if (m_terminated.load()) {
        m_succeeded.store(false);
        return;
    }
    if (url.isEmpty()) {
        Fail(QStringLiteral("Invalid address \"%1\"").arg(s.URL));
        return;
    }

    auto* easy = static_cast<CURL*>(easyHandle);
    auto* multi = static_cast<CURLM*>(multiHandle);
    if (!easy || !multi) {
        Fail(QStringLiteral("libcurl could not be initialised"));
        return;
    }
    curl_easy_reset(easy);
    m_easy = easy;

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray agent = s.Agent.toUtf8();
    const QByteArray referer = s.Referer.toUtf8();
    const QByteArray user = s.UserName.toUtf8();
    const QByteArray password = s.Password.toUtf8();
    const QByteArray post = s.PostQuery.toUtf8();
    const QByteArray caFile = QFile::encodeName(s.CAFile);
    const QByteArray accept = "Accept: " + s.AcceptTypes.toUtf8();

    curl_slist* headers = curl_slist_append(nullptr, accept.constData());
    if (!s.UseCache) {
        headers = curl_slist_append(headers, "Pragma: no-cache");
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
    }
    if (!post.isEmpty())
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(s.ConnectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBuffer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (!agent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());
    if (!referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, referer.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }
    if (!post.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post.size()));
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &THTTPGetThread::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &THTTPGetThread::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (m_head && m_allowHead) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &THTTPGetThread::OpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &THTTPGetThread::SocketOptions);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    }

    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(m_mutex);
        m_multi = multi;
    }

    const auto stall = milliseconds(std::max(1, s.StallTimeoutMs));
    const int pollMs = int(std::clamp<long long>(stall.count() / 4, 1, kReportInterval.count()));
    m_lastActivity = steady_clock::now();
    // A small image needs no report before its last one.
    m_lastReport = m_lastActivity;
    CURLcode result = CURLE_OK;
    bool finished = false;
    bool stalled = false;
    while (!m_terminated.load()) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            Fail(QString::fromUtf8(curl_multi_strerror(mc)));
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished || running == 0)
            break;
        const auto now = steady_clock::now();
        // Bytes that arrived just before the server went quiet are still shown.
        if (s.Progress && m_readed.load() != m_reportedReaded && m_readed.load() > 0
            && now - m_lastReport >= kReportInterval && !ReportPending.load()) {
            m_lastReport = now;
            PostProgress();
        }
        if (now - m_lastActivity > stall) {
            stalled = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, pollMs, nullptr);
    }

    {
        std::lock_guard lock(m_mutex);
        m_multi = nullptr;
    }

    // A prepared connection the server had given up on fails before any
    // byte of the response, or is answered "408 Request Timeout": neither is
    // the server's answer to this request.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const bool droppedBeforeAnswer = !m_gotHeader
        && (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING
            || result == CURLE_COULDNT_CONNECT);
    if (m_headSocket >= 0 && finished && !m_terminated.load() && m_fd < 0
        && (droppedBeforeAnswer || status == 408)) {
        m_retryFresh = true;
        curl_multi_remove_handle(multi, easy);
        curl_slist_free_all(headers);
        m_easy = nullptr;
        return;
    }

    bool ok = false;
    if (m_terminated.load()) {
        Fail(QStringLiteral("Cancelled"));
    } else if (stalled) {
        Fail(QStringLiteral("No data received for %1 ms").arg(stall.count()));
    } else if (!finished) {
        Fail(QStringLiteral("Transfer did not finish"));
    } else if (result != CURLE_OK) {
        Fail(QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result)));
    } else if (!m_checked && !CheckResponse()) {
        // An empty body: the response is judged here.
    } else if (m_totalSize != m_readed.load()) {
        Fail(QStringLiteral("Received %1 of %2 bytes").arg(m_readed.load()).arg(m_totalSize));
    } else if (m_fd < 0 && !OpenTemp()) {
        // An empty body still makes an (empty) file.
    } else {
        ok = true;
    }

    if (ok) {
        char* ip = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
        curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &m_peerPort);
        m_peerIp = ip ? ip : "";
    }
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(headers);
    m_easy = nullptr;

    if (m_fd >= 0 && ::close(m_fd) != 0 && ok) {
        Fail(QStringLiteral("Cannot write file \"%1\". %2")
                 .arg(s.FileName, QString::fromLocal8Bit(std::strerror(errno))));
        ok = false;
    }
    m_fd = -1;

    // Always one report for the last bytes.
    m_finalReport = ok && s.Progress && m_readed.load() != m_reportedReaded && m_readed.load() > 0;
    m_succeeded.store(ok && !m_terminated.load());
    if (!m_succeeded.load())
        DiscardTemp();
}
