#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// What one run of the program keeps besides its data: the windows that exist once (the main
// window, the list-items window, the generator, ...; each found by its class) and the facts of the
// desktop that a host may set instead of asking the desktop (the program's folder, whether there
// is a tray, which D-Bus to watch).
//
// The controller owns the context of a run; a test or a tool holds one for its own stretch. While
// a context lives it is current(), and the one that was current before comes back when it goes. A
// new context starts with the desktop facts of the one before it and without windows; going, it
// forgets its windows without deleting them (their Qt parents own them). When no context lives,
// current() is one that lasts as long as the process. GUI thread only.
class ProgramContext
{
public:
    ProgramContext();
    ~ProgramContext();
    ProgramContext(const ProgramContext &) = delete;
    ProgramContext &operator=(const ProgramContext &) = delete;

    static ProgramContext &current();

    // The window of class W that exists once, or null (never made, or destroyed since).
    template <class W> W *single() const { return qobject_cast<W *>(m_windows.value(&W::staticMetaObject).data()); }
    template <class W> void setSingle(W *window) { m_windows.insert(&W::staticMetaObject, window); }
    // How the window of class W is made when it is first asked for (its owner and files are known
    // before the window is needed); made() runs that and keeps the window, or gives null.
    template <class W> void setMaker(std::function<W *()> make)
    {
        m_makers.insert(&W::staticMetaObject, std::move(make));
    }
    template <class W> W *made()
    {
        const auto maker = m_makers.constFind(&W::staticMetaObject);
        if (maker == m_makers.constEnd())
            return nullptr;
        W *window = qobject_cast<W *>((*maker)());
        setSingle(window);
        return window;
    }

    // The program's folder when it is not the executable's; empty means the executable's.
    QString appFolder;
    // Whether the desktop has a tray; unset asks the desktop.
    std::optional<bool> trayAvailable;
    // The D-Bus address the session and sleep watchers listen on; unset means the real buses.
    std::optional<QString> busAddress;

private:
    QHash<const QMetaObject *, QPointer<QObject>> m_windows;
    QHash<const QMetaObject *, std::function<QObject *()>> m_makers;
    ProgramContext *m_previous;
};
