/*
 * Worker threads take files from a shared list by an atomic index, examine them and leave the
 * findings in a second list under a mutex. A queued call brings the owner's thread to drain(),
 * which empties that list, judges each file and tells the caller. The files, the same-picture rule
 * and the totals are touched on the owner's thread alone and so need no lock. The list of work has
 * none either: start() fills it before the first worker exists.
 */
#include "check/folder_check.h"

#include "check/file_examiner.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

struct FolderCheck::Shared {
    std::vector<std::pair<size_t, QString>> todo;   // row and path, in the series' order
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::pair<size_t, FileFindings>> ready;   // guarded by mutex
    std::vector<std::thread> threads;
};

std::vector<CheckedFile> filesToCheck(const std::vector<SeriesFile>& files)
{
    std::vector<CheckedFile> out;
    out.reserve(files.size());
    for (const SeriesFile& f : files)
        out.push_back({f.counter, f.path, f.size, CheckStatus::Pending, QString(), 0});
    return out;
}

FolderCheck::FolderCheck(std::vector<CheckedFile> files, std::function<qint64(qint64)> numberOf,
                         FolderCheckEvents events, int workers)
    : m_files(std::move(files)), m_numberOf(std::move(numberOf)), m_events(std::move(events)),
      m_workerCount(workers > 0 ? workers : std::max(1, QThread::idealThreadCount())),
      m_shared(std::make_shared<Shared>())
{
}

// Workers call back through this object, so they must be joined before its members go. Each ends
// after the file it is on, so this can wait as long as one file takes. Calls still queued are
// dropped by QObject's destructor.
FolderCheck::~FolderCheck()
{
    m_shared->stop = true;
    for (std::thread& t : m_shared->threads)
        t.join();
}

void FolderCheck::start()
{
    for (size_t row = 0; row < m_files.size(); ++row) {
        CheckedFile& f = m_files[row];
        // judge() gets counters back from the same-picture rule and finds their rows here. Should
        // a counter come twice, the later row wins.
        m_rowOf[f.counter] = row;
        if (f.status == CheckStatus::Pending)
            m_shared->todo.emplace_back(row, f.path);
    }
    // What was found in order before is what a file checked now is compared with.
    for (size_t row = 0; row < m_files.size(); ++row)
        if (m_files[row].status == CheckStatus::Ok)
            m_same.add(m_files[row].counter, m_files[row].hash, m_files[row].size);
    m_total = qint64(m_shared->todo.size());
    m_running = true;
    if (m_events.progress)
        m_events.progress(0, m_total, 0);
    // With nothing to check no worker would ever post a drain(), so the end is told from here,
    // before start() returns.
    if (m_total == 0) {
        m_running = false;
        if (m_events.finished)
            m_events.finished();
        return;
    }
    // No more threads than files: 3 files on 8 cores start 3 threads.
    const int count = int(std::min<qint64>(m_workerCount, m_total));
    for (int i = 0; i < count; ++i) {
        // The shared state outlives this object's stop; the threads are joined
        // by the destructor.
        m_shared->threads.emplace_back([shared = m_shared, self = this] {
            FileExaminer examiner;
            for (;;) {
                if (shared->stop)
                    return;
                // The atomic step gives every worker a different entry. The index runs on past the
                // end of the list, which is how a worker learns that nothing is left.
                const size_t i = shared->next++;
                if (i >= shared->todo.size())
                    return;
                FileFindings f = examiner.examine(shared->todo[i].second);
                bool first = false;
                {
                    std::lock_guard lock(shared->mutex);
                    // A list that is not empty already has a call on its way, because drain()
                    // takes the whole list under this same mutex. Three files finished before the
                    // owner gets to it make one call and a batch of three.
                    first = shared->ready.empty();
                    shared->ready.emplace_back(shared->todo[i].first, std::move(f));
                }
                // One call for whatever has gathered by the time the owner's
                // thread gets to it, not one per file.
                if (first)
                    QMetaObject::invokeMethod(self, [self] { self->drain(); }, Qt::QueuedConnection);
            }
        });
    }
}

void FolderCheck::stop()
{
    m_shared->stop = true;
    m_running = false;
}

void FolderCheck::drain()
{
    // A call queued before stop() still arrives; it ends here and its findings are not told.
    if (!m_running)
        return;
    std::vector<std::pair<size_t, FileFindings>> batch;
    {
        std::lock_guard lock(m_shared->mutex);
        // Swapped out so that judging and the caller's functions run without the lock and do not
        // hold up the workers.
        batch.swap(m_shared->ready);
    }
    std::vector<size_t> changed;
    for (const auto& [row, findings] : batch) {
        judge(row, findings, changed);
        ++m_done;
        m_bytes += findings.size;
    }
    if (m_events.changed && !changed.empty())
        m_events.changed(changed);
    if (m_events.progress)
        m_events.progress(m_done, m_total, m_bytes);
    // Every file has been handed over, so the workers have only their last steps to do and the
    // join is short. Clearing the list leaves the destructor nothing to join again, and running()
    // is already false when finished is called.
    if (m_done == m_total) {
        m_running = false;
        for (std::thread& t : m_shared->threads)
            t.join();
        m_shared->threads.clear();
        if (m_events.finished)
            m_events.finished();
    }
}

void FolderCheck::judge(size_t row, const FileFindings& findings, std::vector<size_t>& changed)
{
    CheckedFile& file = m_files[row];
    const FileVerdict v = judgeFile(findings);
    file.status = v.status;
    file.reason = v.reason;
    file.size = findings.size;
    changed.push_back(row);
    // A damaged file never enters the same-picture rule, so it is neither a copy nor the original
    // of one.
    if (v.status != CheckStatus::Ok)
        return;
    file.hash = findings.hash;
    // The answer can name files judged earlier. An entry for 5 with copyOf 3 turns the row of 5
    // into a placeholder whose reason names the number of 3; an entry without copyOf sets its file
    // back to Ok.
    for (const SamePictures::Judged& j : m_same.add(file.counter, findings.hash, findings.size)) {
        const auto it = m_rowOf.find(j.counter);
        if (it == m_rowOf.end())
            continue;
        CheckedFile& f = m_files[it->second];
        f.status = j.copyOf ? CheckStatus::Placeholder : CheckStatus::Ok;
        f.reason = j.copyOf ? sameAsReason(m_numberOf(*j.copyOf)) : QString();
        if (it->second != row)
            changed.push_back(it->second);
    }
}

// Pending files fall in none of the three counts, so during a check their sum is less than the
// number of files.
CheckCounts FolderCheck::counts() const
{
    CheckCounts c;
    for (const CheckedFile& f : m_files) {
        if (f.status == CheckStatus::Ok)
            ++c.ok;
        else if (f.status == CheckStatus::Damaged)
            ++c.damaged;
        else if (f.status == CheckStatus::Placeholder)
            ++c.placeholders;
    }
    return c;
}
