#pragma once
// A one-shot timer of zero length that fires as soon as the event loop is
// free. QTimer's zero timers go through the timer list and the clock on every
// start, which a series of thousands of small images notices.

#include <QObject>

class PostedTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void start();
    void stop() { m_active = false; }
    bool isActive() const { return m_active; }

signals:
    void timeout();

protected:
    void customEvent(QEvent* event) override;

private:
    bool m_active = false;
    bool m_posted = false;
};
