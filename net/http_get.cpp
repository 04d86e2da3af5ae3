#include "net/http_get.h"

#include "net/http_get_thread.h"
#include "net/transfer_thread.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {}

THTTPGet::~THTTPGet()
{
    if (Worker) {
        Worker->Owner = nullptr;
        Worker->Terminate();
        // The worker may still be writing; its name is gone either way, and the
        // worker removes whatever it creates after seeing the mark.
        Worker->DiscardTemp();
        Worker.reset();
    }
    if (m_thread)
        m_thread->quit();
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

    if (!m_thread) {
        try {
            m_thread = TransferThread::create();
        } catch (const std::system_error& e) {
            throw std::runtime_error(std::string("Thread creation error: ") + e.what());
        }
    }
    auto worker = std::make_shared<THTTPGetThread>(std::move(settings));
    Worker = worker;
    worker->Start(this, *m_thread);
    if (WaitThread) {
        while (Worker)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void THTTPGet::Cancel()
{
    if (Worker)
        Worker->Terminate();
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
        worker->MarkFailed();
        worker->Terminate();
    }
}

void THTTPGet::TransferEnded(const std::shared_ptr<THTTPGetThread>& worker)
{
    if (worker != Worker)
        return;
    bool ok = worker->Succeeded() && !worker->Terminated();
    QString error = worker->ErrorText();
    const std::string temp = worker->TakeTempPath();
    if (ok) {
        // The body replaces the target only now, so a cancel that arrived after
        // the last byte still leaves the old file untouched.
        const QByteArray target = QFile::encodeName(worker->FileName());
        if (std::rename(temp.c_str(), target.constData()) != 0) {
            error = QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(worker->FileName(), QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
        }
    }
    if (!ok && !temp.empty())
        std::remove(temp.c_str());
    if (!ok && error.isEmpty())
        error = QStringLiteral("Cancelled");

    m_succeeded = ok;
    m_lastError = ok ? QString() : error;
    // Cleared even when a handler throws, so the next FetchToFile is accepted.
    struct ClearWorker {
        THTTPGet* g;
        ~ClearWorker() { g->Worker.reset(); }
    } clear{this};
    if (ok) {
        if (OnDoneFile)
            OnDoneFile(this, worker->FileName(), worker->TotalSize());
    } else if (OnError) {
        OnError(this);
    }
}
