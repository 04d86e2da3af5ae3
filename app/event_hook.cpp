/*
 * Runs a stored function as an event filter.
 */
#include "app/event_hook.h"

EventHook::EventHook(QObject* watched, Handler handler) : QObject(watched), m_handler(std::move(handler)) {}

void EventHook::install(QObject* watched, Handler handler)
{
    // The watched object is also the parent, so it deletes the hook.
    watched->installEventFilter(new EventHook(watched, std::move(handler)));
}

bool EventHook::eventFilter(QObject* watched, QEvent* event)
{
    return m_handler(event) || QObject::eventFilter(watched, event);
}
