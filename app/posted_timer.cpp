/*
 * Start keeps at most one event queued to the object itself, and its delivery emits the signal.
 */
#include "app/posted_timer.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type kTick = static_cast<QEvent::Type>(QEvent::registerEventType());
}

void PostedTimer::start()
{
    m_active = true;
    if (!m_posted) {
        m_posted = true;
        QCoreApplication::postEvent(this, new QEvent(kTick));
    }
}

void PostedTimer::customEvent(QEvent* event)
{
    if (event->type() != kTick)
        return;
    // Cleared before the signal, so a slot may call start() again.
    m_posted = false;
    if (!m_active)
        return;   // stopped before it fired
    m_active = false;
    emit timeout();
}
