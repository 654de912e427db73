#pragma once

#include <QDBusConnection>
#include <QObject>

// logind's PrepareForSleep signal: true just before the machine suspends or hibernates, false
// after it resumed. Without a system bus or without logind the watcher simply never fires.
class LogindSleepWatcher : public QObject
{
    Q_OBJECT

public:
    // Listens on the system bus.
    explicit LogindSleepWatcher(QObject *parent = nullptr);
    // Listens on the given bus (tests use a private one).
    LogindSleepWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

    // True when the bus is there and the signal is subscribed.
    bool isListening() const { return m_listening; }

signals:
    void prepareForSleep(bool start);

private slots:
    void onPrepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
};
