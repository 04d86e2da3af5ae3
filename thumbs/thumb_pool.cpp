/*
 * Worker threads take cells from one locked queue, load or make their thumbnails, and post the
 * images to the pool's own thread, where ready() is emitted. The mutex is not held while a
 * thumbnail is made, so requests and scrolling go on meanwhile. Clearing raises the generation, by
 * which images begun earlier are recognised on delivery and dropped.
 */
#include "thumbs/thumb_pool.h"

#include "thumbs/thumbnail_maker.h"

#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

ThumbPool::ThumbPool(QString root, int threads, QObject* parent) : QObject(parent), m_root(std::move(root))
{
    const int n = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < n; ++i) {
        QThread* t = QThread::create([this] {
            // The lowest share of a busy core, as `nice 19`: a job's threads
            // and the window come first, yet thumbnails still come on a
            // machine that is never idle (SCHED_IDLE would starve them there).
            ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);
            work();
        });
        t->start();
        m_threads.push_back(t);
    }
}

ThumbPool::~ThumbPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        ++m_generation;
    }
    m_wake.notify_all();
    for (QThread* t : m_threads) {
        // A worker uses the members until work() returns, so a thumbnail in the making is finished
        // first.
        t->wait();
        delete t;
    }
}

void ThumbPool::request(int cell, const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push({cell, path});
    }
    m_wake.notify_one();
}

void ThumbPool::setVisible(int first, int last)
{
    std::lock_guard lock(m_mutex);
    m_queue.setVisible(first, last);
}

void ThumbPool::setSize(ThumbSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    clear();
}

void ThumbPool::clear()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    ++m_generation;
}

void ThumbPool::dropOffScreen()
{
    std::lock_guard lock(m_mutex);
    // The generation stays: thumbnails already being made are still handed back, even for cells
    // out of sight.
    m_queue.dropOffScreen();
}

size_t ThumbPool::pending() const
{
    std::lock_guard lock(m_mutex);
    // Work a thread has already taken is not counted.
    return m_queue.size();
}

void ThumbPool::work()
{
    for (;;) {
        ThumbWork w;
        quint64 generation = 0;
        ThumbSize size;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            w = *m_queue.takeNext();
            // Read under the same lock as the take: work taken at generation 3 is dropped if
            // clear() makes it 4 before delivery.
            generation = m_generation;
            size = m_size;
        }
        const Thumbnail t = thumbnailFor(w.path, size, m_root);
        QMetaObject::invokeMethod(
            this,
            [this, generation, cell = w.cell, image = t.image] {
                bool current;
                {
                    std::lock_guard lock(m_mutex);
                    current = generation == m_generation;
                }
                // The lock is released by now, so a slot may call request() or clear() without
                // deadlock.
                if (current)
                    emit ready(cell, image);
            },
            Qt::QueuedConnection);
    }
}
