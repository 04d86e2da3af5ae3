/*
 * Calls from the job put image records into pending batches under a mutex; the recorder's own
 * thread swaps the whole list out and writes it with the lock released, so a slow disk does not
 * hold up the job. Batches are counted when opened and again once dealt with, and `flush` compares
 * the two counts. `jobStarted` has to come before `imageEnded`, as an image without a run is
 * dropped.
 */
#include "history/history_recorder.h"

#include "history/series_history.h"

#include <QMetaObject>

namespace {

const QString kFull = QStringLiteral("Na disku není místo pro historii sérií. Stahování pokračuje, "
                                     "ale tato série se do historie nezapíše.");
const QString kNotWritten = QStringLiteral("Historii sérií se nepodařilo zapsat. Stahování pokračuje bez ní.");

} // namespace

// m_thread is the last member of the class, so everything `loop` uses exists before the thread
// starts.
HistoryRecorder::HistoryRecorder(QString path, QObject* context, std::function<void(const QString&)> notice,
                                 Pace pace)
    : m_path(std::move(path)), m_pace(pace), m_context(context), m_notice(std::move(notice)),
      m_thread([this] { loop(); })
{
}

HistoryRecorder::~HistoryRecorder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void HistoryRecorder::jobStarted(const SeriesRun& run)
{
    // The series is noted with its first image that ends: a job that saves
    // nothing and fails nothing leaves no series behind.
    std::lock_guard lock(m_mutex);
    m_run = run;
}

void HistoryRecorder::imageEnded(const ImageRecord& image)
{
    bool full = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_run)
            return;
        // A batch belongs to one series: images join the last pending one while its key matches
        // the running job's. m_handed counts batches, not images.
        if (m_pending.empty() || !(m_pending.back().run.key == m_run->key)) {
            m_pending.push_back({*m_run, {}});
            ++m_handed;
        }
        if (m_pendingImages == 0)
            m_firstPending = std::chrono::steady_clock::now();
        m_pending.back().images.push_back(image);
        full = ++m_pendingImages >= m_pace.batch;
    }
    if (full)
        m_wake.notify_one();
}

void HistoryRecorder::jobEnded()
{
    {
        std::lock_guard lock(m_mutex);
        m_now = true;
    }
    m_wake.notify_one();
}

void HistoryRecorder::flush()
{
    std::unique_lock lock(m_mutex);
    m_now = true;
    // The batch that took the latest image is already in m_handed, whether it is pending or being
    // written. With 3 handed and 2 done this waits for the third; with nothing outstanding it
    // returns at once.
    const quint64 target = m_handed;
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_done >= target; });
}

void HistoryRecorder::tell(const QString& text)
{
    if (!m_context || !m_notice)
        return;
    // The queued call carries its own copies, because the recorder may be gone when it runs.
    QMetaObject::invokeMethod(m_context, [notice = m_notice, text] { notice(text); }, Qt::QueuedConnection);
}

void HistoryRecorder::loop()
{
    std::unique_ptr<SeriesHistory> history;
    bool told = false;   // one notice per recorder: the job goes on regardless
    // Opened at once, while nothing runs yet: loading the driver, checking
    // the file and making its tables never falls into a job.
    auto o = SeriesHistory::open(m_path);
    if (auto* ok = std::get_if<SeriesHistory::Opened>(&o)) {
        history = std::move(ok->history);
        // `told` stays false here, so a later failure to write is still told.
        if (!ok->movedAside.isEmpty())
            tell(damagedHistoryNotice(ok->movedAside));
    } else {
        told = true;
        tell(std::get<HistoryError>(o).kind == HistoryError::Kind::Full ? kFull : kNotWritten);
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait_until(lock, m_pending.empty() ? std::chrono::steady_clock::time_point::max()
                                                   : m_firstPending + m_pace.maxWait,
                          [&] { return m_stop || m_now || m_pendingImages >= m_pace.batch; });
        if (m_pending.empty() && m_stop)
            break;
        if (m_pending.empty() && !m_now)
            continue;
        if (!m_now && !m_stop && m_pendingImages < m_pace.batch
            && std::chrono::steady_clock::now() < m_firstPending + m_pace.maxWait)
            continue;
        std::vector<Batch> batches;
        batches.swap(m_pending);
        m_pendingImages = 0;
        m_now = false;
        const quint64 count = batches.size();
        lock.unlock();

        for (const Batch& b : batches) {
            if (!history)
                break;
            if (const auto e = history->record(b.run, b.images); e && !told) {
                told = true;
                tell(e->kind == HistoryError::Kind::Full ? kFull : kNotWritten);
            }
        }

        lock.lock();
        // Counted even when the history did not open or a batch failed; otherwise `flush` would
        // wait for ever.
        m_done += count;
        m_written.notify_all();
    }
    lock.unlock();
    // Closed on this thread, because a Qt SQL connection may be used only by the thread that made
    // it.
    history.reset();
}
