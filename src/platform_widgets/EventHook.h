#pragma once

#include "QuilletApplication.h"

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

    // Takes every hook off the window's controls. A window calls it first thing in its
    // destructor: the controls still get events while the base class deletes them, and a handler
    // must not reach the members of a window already destroyed.
    static void removeAll(QObject *window)
    {
        // The class has no meta-object of its own, so it is told apart by its C++ type.
        const QList<QObject *> children = window->findChildren<QObject *>();
        for (QObject *child : children) {
            if (auto *hook = dynamic_cast<EventHook *>(child))
                hook->parent()->removeEventFilter(hook);
        }
    }

protected:
    // A handler's error stops here (the general error report) and the event goes no further.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        try {
            return m_handler(watched, event);
        } catch (...) {
            QuilletApplication::HandleException();
            return true;
        }
    }

private:
    EventHook(Handler handler, QObject *parent)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }

    Handler m_handler;
};
