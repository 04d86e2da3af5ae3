#pragma once
// Records how a job's images end, in the history of series, on a thread of
// its own: the job only hands each end over, and the thread writes them in
// batches, one transaction each, so that the history costs the job nothing.
// The job never fails because of the history: what cannot be written is
// told once, in Czech, on the thread that made the recorder.

#include "job/job_recorder.h"

#include <QPointer>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class HistoryRecorder : public JobRecorder {
public:
    // When a batch is written: once it holds `batch` images, or its first
    // has waited `maxWait`.
    struct Pace {
        size_t batch;
        std::chrono::milliseconds maxWait;
    };
    // The window's: a fast job (thousands of small images a second) is
    // written in few large batches, and takes little processor time from
    // its transfers; a slow one every second, so that a killed program loses
    // at most the last second of its records.
    static constexpr Pace kWhenJobEnds{16384, std::chrono::milliseconds(1000)};
    // A process that ends with its job waits for what is left to write: the
    // batches go as the images end, while the transfers wait for the network.
    static constexpr Pace kAsImagesEnd{256, std::chrono::milliseconds(100)};

    // Opens the history at once, on its own thread. `notice` runs in
    // `context`'s thread.
    HistoryRecorder(QString path, QObject* context, std::function<void(const QString&)> notice,
                    Pace pace = kWhenJobEnds);
    // What is pending is written first.
    ~HistoryRecorder() override;

    void jobStarted(const SeriesRun& run) override;
    void imageEnded(const ImageRecord& image) override;
    void jobEnded() override;
    // Returns once everything handed over so far is written (or failed).
    void flush();

private:
    struct Batch {
        SeriesRun run;
        std::vector<ImageRecord> images;
    };
    void loop();
    void tell(const QString& text);

    QString m_path;
    Pace m_pace;
    QPointer<QObject> m_context;
    std::function<void(const QString&)> m_notice;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::optional<SeriesRun> m_run;   // of the running job
    std::vector<Batch> m_pending;
    size_t m_pendingImages = 0;
    std::chrono::steady_clock::time_point m_firstPending;
    bool m_now = false;               // write without waiting for a full batch
    bool m_stop = false;
    quint64 m_handed = 0;             // batches handed over, and written
    quint64 m_done = 0;
    std::thread m_thread;
};
