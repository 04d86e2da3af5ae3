#pragma once
// A job's timers for a front end without a window: the next image's tick
// after the events queued now, and each slot's pause, on Qt Core's timers.

#include "job/download_job.h"

#include <QObject>

#include <functional>
#include <vector>

class QTimer;

class QtJobTimers : public QObject, public JobTimers {
public:
    // `tick`: DownloadJob::Timer1Timer; `pauseEnded`: DownloadJob::konec_pauzy.
    QtJobTimers(std::function<void()> tick, std::function<void(int slot)> pauseEnded, QObject* parent = nullptr);

    void spust_casovac() override;
    void pauza_slotu(int slot, int ms) override;

private:
    QTimer* m_tick;
    std::vector<QTimer*> m_pauses;
    std::function<void(int)> m_pauseEnded;
};
