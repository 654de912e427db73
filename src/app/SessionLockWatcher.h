#pragma once

#include <QDBusConnection>
#include <QObject>

// The desktop session was locked: logind's Lock signal for this program's own session (on the
// system bus), or a screen saver that became active (ActiveChanged(true) of
// org.freedesktop.ScreenSaver or org.gnome.ScreenSaver, on the session bus). Only the owners of
// those service names are believed. Without a bus or without these services the watcher simply
// never fires.
class SessionLockWatcher : public QObject
{
    Q_OBJECT

public:
    // Listens on the system bus and the session bus.
    explicit SessionLockWatcher(QObject *parent = nullptr);
    // Listens on the given buses (tests use a private one for both).
    SessionLockWatcher(const QDBusConnection &systemBus, const QDBusConnection &sessionBus, QObject *parent = nullptr);

    // True once logind named this program's session and its Lock signal is subscribed.
    bool isListeningToLogind() const { return m_logindListening; }
    // True when the screen savers' signals are subscribed.
    bool isListeningToScreenSaver() const { return m_screenSaverListening; }

signals:
    void sessionLocked();

private slots:
    void onSessionLock();
    void onScreenSaverActiveChanged(bool active);

private:
    void askForOwnSession();

    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_logindListening = false;
    bool m_screenSaverListening = false;
};
