#pragma once
// Thumbnails made on one thread per core, each at the lowest priority (nice
// 19) so that a running job's threads come first. Work is taken in the order of a
// WorkQueue; each thumbnail is handed back on the owner's thread.

#include "thumbs/thumbnail_cache.h"
#include "thumbs/work_queue.h"

#include <QImage>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <vector>

class QThread;

class ThumbPool : public QObject {
    Q_OBJECT
public:
    // `root`: the cache's folder (thumbnailRoot()); `threads` 0: one per core.
    explicit ThumbPool(QString root, int threads = 0, QObject* parent = nullptr);
    ~ThumbPool() override;

    void request(int cell, const QString& path);
    void setVisible(int first, int last);
    // The size of what is made from now on; what was asked for before is forgotten.
    void setSize(ThumbSize size);
    ThumbSize size() const { return m_size; }
    // Everything asked for is forgotten, and nothing made before is handed back.
    void clear();
    // The window closes: only the visible cells are still made.
    void dropOffScreen();
    size_t pending() const;

signals:
    void ready(int cell, const QImage& image);

private:
    void work();

    const QString m_root;
    ThumbSize m_size = ThumbSize::Normal;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    WorkQueue m_queue;
    quint64 m_generation = 0;   // under m_mutex; a thumbnail of an older one is dropped
    bool m_stopping = false;
    std::vector<QThread*> m_threads;
};
