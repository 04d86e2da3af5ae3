#include "app/frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

FramePacer::FramePacer(QWidget* window, int frameMs) : QObject(window), m_window(window), m_frameMs(frameMs)
{
    m_deferred.setSingleShot(true);
    connect(&m_deferred, &QTimer::timeout, this, [this] {
        // The repaint manager waits for the request it already sent; send it again.
        m_releasing = true;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
        m_releasing = false;
    });
    window->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    if (m_releasing || !m_sinceSync.isValid() || m_sinceSync.elapsed() >= m_frameMs) {
        m_deferred.stop();
        m_sinceSync.restart();
        return false;
    }
    if (!m_deferred.isActive())
        m_deferred.start(int(m_frameMs - m_sinceSync.elapsed()));
    return true;   // the dirty regions wait for the deferred request
}
