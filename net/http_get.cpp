#include "net/http_get.h"

#include "job/content_type.h"
#include "net/file_origin.h"
#include "net/http_get_thread.h"
#include "net/temp_file.h"
#include "net/transfer_engine.h"
#include "net/transfer_series.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <unistd.h>

THTTPGet::THTTPGet(QObject* parent) : QObject(parent) {}

THTTPGet::~THTTPGet()
{
    if (Series)
        Series->dropAhead();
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

std::shared_ptr<THTTPGetThread> THTTPGet::makeWorker(bool probe, bool early)
{
    TransferRequest request;
    request.URL = URL;
    request.FileName = FileName;
    request.Referer = Referer;
    request.Number = Number;
    request.Progress = bool(OnProgress);
    request.Early = early;
    request.Probe = probe;
    request.RangedProbe = RangedProbe;
    // A job's transfers share its settings; a single one takes this
    // component's properties as they are now.
    auto settings = Series ? Series->settings()
                           : std::make_shared<const TransferSettings>(static_cast<const TransferSettings&>(*this));
    return std::make_shared<THTTPGetThread>(std::move(settings), std::move(request));
}

namespace {

TransferEngine& engine()
{
    try {
        return TransferEngine::instance();
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("Thread creation error: ") + e.what());
    }
}

} // namespace

void THTTPGet::FetchToFile()
{
    const bool probe = std::exchange(m_probeNext, false);
    if (Worker)
        return;
    if (!probe && Series) {
        if (auto taken = Series->take(Place)) {
            adopt(*taken);
            return;
        }
    }
    TransferEngine& e = engine();
    auto worker = makeWorker(probe, false);
    worker->Owner = this;
    Worker = worker;
    THTTPGetThread::LiveAdd(1);
    e.submit(worker);
    if (WaitThread) {
        while (Worker == worker)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void THTTPGet::adopt(const TransferSeries::Ahead& taken)
{
    Worker = taken.worker;
    Worker->Owner = this;
    if (Worker->link.adopt()) {
        // The one before it failed, and the engine left it to this call.
        engine().submit(Worker);
        return;
    }
    if (taken.retry) {
        // It waits for a further attempt: the row should say so.
        QMetaObject::invokeMethod(
            this, [this, worker = Worker, r = *taken.retry] { RelayRetry(worker, r.attempt, r.of, r.waitMs); },
            Qt::QueuedConnection);
    }
    if (!taken.ended && Worker->LastDelivered().readed > 0) {
        QMetaObject::invokeMethod(
            this,
            [this, worker = Worker] {
                const auto d = worker->LastDelivered();
                RelayProgress(worker, d.total, d.readed);
            },
            Qt::QueuedConnection);
    }
    if (taken.ended) {
        // Delivered as a completion always is: after this call returns.
        QMetaObject::invokeMethod(
            this,
            [this, worker = Worker] {
                if (worker->HasFinalReport())
                    RelayProgress(worker, worker->FinalTotal(), worker->FinalReaded());
                TransferEnded(worker);
            },
            Qt::QueuedConnection);
    }
}

void THTTPGet::FetchNext()
{
    if (!Series)
        Series = std::make_shared<TransferSeries>(static_cast<const TransferSettings&>(*this));
    engine();
    auto worker = makeWorker(false, true);
    worker->Series = Series;
    Series->askAhead(Place, std::move(worker), Worker);
}

void THTTPGet::Cancel()
{
    if (Series)
        Series->dropAhead();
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
        worker->Fail(FailureReason::of(Failure::ProgressHandler));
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
    if (worker->Probing())
        return ProbeEnded(worker);
    bool ok = worker->Succeeded() && !worker->Terminated();
    FailureReason error = worker->Reason();
    const std::string temp = worker->TakeTempPath();
    const int fd = worker->TakeTempFd();
    QString target = worker->FileName();
    // The transfer's own number: the properties may name the image asked
    // for next by now.
    // A placeholder stands for a missing image: the history does not ask
    // for it again as it would for a failed one.
    bool placeholder = false;
    bool copy = false;
    if (ok && Series && worker->Number() >= 0) {
        if (auto refused = Series->refusedAsPlaceholder(worker->Number(), worker->URL(), worker->FinalURL(),
                                                        worker->BodyFingerprint(), worker->FileSize())) {
            error = refused->reason;
            copy = refused->copy;
            placeholder = true;
            ok = false;
        }
    }
    if (ok && ExtensionFromType)
        target += extension_for_content_type(worker->ContentType());
    if (ok) {
        // The body replaces the target only now, so a cancel that arrived after
        // the last byte still leaves the old file untouched. The descriptor,
        // and with it the lock, is kept until the name is gone.
        const QByteArray path = QFile::encodeName(target);
        note_origin(fd, worker->URL(), worker->Referer());
        set_modified_time(fd, worker->ServerTime());
        if (const int err = publish_temp_file(fd, temp, path.toStdString()); err != 0) {
            error = FailureReason::file(err, target);
            ok = false;
        }
    }
    if (!ok && !temp.empty())
        ::unlink(temp.c_str());
    if (fd >= 0)
        ::close(fd);
    if (!ok && error.isNone())
        error = FailureReason::cancelled();

    m_last.succeeded = ok;
    m_last.error = ok ? FailureReason() : std::move(error);
    m_last.contentType = worker->ContentType();
    m_last.etag = QString::fromStdString(worker->ETag());
    m_last.lastModified = QString::fromStdString(worker->LastModified());
    m_last.missing = !ok && (worker->Missing() || placeholder);
    m_last.copy = copy;
    m_last.connectionsOpened = worker->ConnectionsOpened();
    m_last.finalUrl = worker->FinalURL();
    m_last.fingerprint = worker->BodyFingerprint();
    if (ok) {
        if (OnDoneFile)
            OnDoneFile(this, target, worker->FileSize());
    } else if (OnError) {
        OnError(this);
    }
}
