#pragma once
// Hands the events of one object to a function before the object sees them;
// the function returns true to keep an event from it. Lives as long as the
// object it watches.

#include <QObject>

#include <functional>

class EventHook : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QEvent*)>;
    static void install(QObject* watched, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EventHook(QObject* watched, Handler handler);
    Handler m_handler;
};
