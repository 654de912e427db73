#pragma once

#include <QEvent>
#include <QObject>
#include <functional>

// An event filter made of a function, so a window can watch the events of its controls without
// overriding one eventFilter for all of them. Returning true consumes the event.
class EventHook : public QObject
{
public:
    using Handler = std::function<bool(QObject *watched, QEvent *event)>;

    static EventHook *install(QObject *watched, Handler handler)
    {
        auto *hook = new EventHook(std::move(handler), watched);
        watched->installEventFilter(hook);
        return hook;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return m_handler(watched, event); }

private:
    EventHook(Handler handler, QObject *parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }

    Handler m_handler;
};
