#include "LogindSleepWatcher.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

} // namespace

LogindSleepWatcher::LogindSleepWatcher(QObject *parent)
    : LogindSleepWatcher(QDBusConnection::systemBus(), parent)
{
}

LogindSleepWatcher::LogindSleepWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Only the owner of logind's name is believed: any other client of the bus may send a signal
    // of the same name and path.
    m_listening = m_bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepWatcher::onPrepareForSleep(bool start)
{
    emit prepareForSleep(start);
}
