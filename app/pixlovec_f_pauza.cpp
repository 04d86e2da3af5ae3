// The pauses between images: a one-shot timer per transfer slot.

#include "app/pixlovec_f.h"

#include "net/job_runner.h"

#include <QTimer>

void TForm1::pauza_slotu(int slot, int ms)
{
    while (int(m_pauzy.size()) <= slot) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);   // the user's minimum holds
        connect(t, &QTimer::timeout, this,
                [this, s = int(m_pauzy.size())] { m_runner->pauseEnded(s); });
        m_pauzy.push_back(t);
    }
    if (ms < 0)
        m_pauzy[size_t(slot)]->stop();
    else
        m_pauzy[size_t(slot)]->start(ms);
}
