/*
 * Runs a job's next tick and its slots' pauses on single-shot timers that are children of this
 * object, and reports back through the two functions given to the constructor.
 */
#include "job/job_timers.h"

#include <QTimer>

QtJobTimers::QtJobTimers(std::function<void()> tick, std::function<void(int)> pauseEnded, QObject* parent)
    : QObject(parent), m_tick(new QTimer(this)), m_pauseEnded(std::move(pauseEnded))
{
    m_tick->setSingleShot(true);
    m_tick->setInterval(0);
    connect(m_tick, &QTimer::timeout, this, std::move(tick));
}

void QtJobTimers::spust_casovac()
{
    // Starting a timer that is already running restarts it, so repeated requests before it fires
    // give one tick.
    m_tick->start();
}

void QtJobTimers::pauza_slotu(int slot, int ms)
{
    // Timers are made on demand up to the slot asked for: slot 2 first makes 0, 1 and 2.
    while (int(m_pauses.size()) <= slot) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);   // the user's minimum holds
        // The index is captured by value before the push, so it is the timer's own position.
        connect(t, &QTimer::timeout, this, [this, s = int(m_pauses.size())] { m_pauseEnded(s); });
        m_pauses.push_back(t);
    }
    // A negative time cancels the slot's pause without calling back.
    if (ms < 0)
        m_pauses[size_t(slot)]->stop();
    else
        m_pauses[size_t(slot)]->start(ms);
}
