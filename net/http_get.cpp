#include "net/http_get.h"

#include "net/content_type.h"
#include "net/http_get_thread.h"
#include "net/transfer_engine.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {}

THTTPGet::~THTTPGet()
{
    if (Worker) {
        Worker->Owner = nullptr;
        Worker->Terminate();
        // The engine may still be writing; the name goes now, and the engine
        // removes whatever it creates after seeing the mark.
        Worker->DiscardTemp();
        TransferEngine::instance().wake();
        Worker.reset();
    }
}

void THTTPGet::FetchToFile()
{
    if (Worker)
        return;
    TransferSettings settings;
    settings.AcceptTypes = AcceptTypes;
    settings.Agent = Agent;
    settings.URL = URL;
    settings.FileName = FileName;
    settings.UserName = UserName;
    settings.Password = Password;
    settings.PostQuery = PostQuery;
    settings.Referer = Referer;
    settings.BinaryData = BinaryData;
    settings.UseCache = UseCache;
    settings.Progress = bool(OnProgress);
    settings.ConnectTimeoutMs = ConnectTimeoutMs;
    settings.StallTimeoutMs = StallTimeoutMs;
    settings.CAFile = CAFile;
    settings.Retries = std::max(0, Retries);
    settings.RetryBaseMs = RetryBaseMs;
    settings.RetryMaxMs = RetryMaxMs;
    settings.RetryAfterMaxMs = RetryAfterMaxMs;
    settings.Headers = Headers;
    settings.MaxRecvSpeed = MaxRecvSpeed;
    settings.Cookies = Cookies;

    TransferEngine* engine = nullptr;
    try {
        engine = &TransferEngine::instance();
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("Thread creation error: ") + e.what());
    }
    auto worker = std::make_shared<THTTPGetThread>(std::move(settings));
    worker->Owner = this;
    Worker = worker;
    THTTPGetThread::LiveAdd(1);
    engine->submit(worker);
    if (WaitThread) {
        while (Worker == worker)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void THTTPGet::Cancel()
{
    if (Worker) {
        Worker->Terminate();
        TransferEngine::instance().wake();
    }
}

void THTTPGet::RelayProgress(const std::shared_ptr<THTTPGetThread>& worker, qint64 total, qint64 readed)
{
    if (worker != Worker || worker->Terminated() || !OnProgress)
        return;
    try {
        OnProgress(this, total, readed);
    } catch (const std::exception& e) {
        // A failing progress handler fails the transfer; it is not shown.
        worker->Fail(QStringLiteral("Progress handler failed: %1").arg(QString::fromUtf8(e.what())));
        Cancel();
    }
}

void THTTPGet::RelayRetry(const std::shared_ptr<THTTPGetThread>& worker, int attempt, int of, qint64 waitMs)
{
    if (worker != Worker || worker->Terminated() || !OnRetryWait)
        return;
    OnRetryWait(this, attempt, of, waitMs);
}

void THTTPGet::TransferEnded(const std::shared_ptr<THTTPGetThread>& worker)
{
    if (worker != Worker)
        return;
    // Cleared first: a handler below may start the next transfer at once.
    Worker.reset();
    bool ok = worker->Succeeded() && !worker->Terminated();
    QString error = worker->ErrorText();
    const std::string temp = worker->TakeTempPath();
    const int fd = worker->TakeTempFd();
    QString target = worker->FileName();
    if (ok && ExtensionFromType)
        target += extension_for_content_type(worker->ContentType());
    if (ok) {
        // The body replaces the target only now, so a cancel that arrived after
        // the last byte still leaves the old file untouched. The descriptor,
        // and with it the lock, is kept until the name is gone.
        const QByteArray path = QFile::encodeName(target);
        if (std::rename(temp.c_str(), path.constData()) != 0) {
            error = QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
        }
    }
    if (!ok && !temp.empty())
        ::unlink(temp.c_str());
    if (fd >= 0)
        ::close(fd);
    if (!ok && error.isEmpty())
        error = QStringLiteral("Cancelled");

    m_succeeded = ok;
    m_lastError = ok ? QString() : error;
    m_contentType = worker->ContentType();
    m_connectionsOpened = worker->ConnectionsOpened();
    if (ok) {
        if (OnDoneFile)
            OnDoneFile(this, target, worker->FileSize());
    } else if (OnError) {
        OnError(this);
    }
}
