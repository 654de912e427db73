#include "SessionLockWatcher.h"

#include "GuardedConnect.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const int kReplyTimeoutMs = 10000;

// Service and interface names of the screen savers that announce themselves on the session bus.
const QString kScreenSavers[] = {
    QStringLiteral("org.freedesktop.ScreenSaver"),
    QStringLiteral("org.gnome.ScreenSaver"),
};

} // namespace

SessionLockWatcher::SessionLockWatcher(QObject *parent)
    : SessionLockWatcher(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{
}

SessionLockWatcher::SessionLockWatcher(
    const QDBusConnection &systemBus, const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent)
    , m_system(systemBus)
    , m_session(sessionBus)
{
    if (m_session.isConnected()) {
        // Any object path: the screen savers differ in where they emit it.
        for (const QString &name : kScreenSavers) {
            m_screenSaverListening |= m_session.connect(
                name, QString(), name, QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
        }
    }
    if (m_system.isConnected())
        askForOwnSession();
}

// logind emits Lock on the object of the session it locks; this program's session has to be
// asked for first ("auto": the caller's session). Asked without waiting, so a slow or missing
// logind never holds up the start.
void SessionLockWatcher::askForOwnSession()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kLogindPath, kLogindManager, QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    auto *pending = new QDBusPendingCallWatcher(m_system.asyncCall(call, kReplyTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, guarded([this](QDBusPendingCallWatcher *watcher) {
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        watcher->deleteLater();
        if (reply.isError() || reply.value().path().isEmpty())
            return;
        m_logindListening = m_system.connect(
            kLogind, reply.value().path(), kLogindSession, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    }));
}

void SessionLockWatcher::onSessionLock()
{
    emit sessionLocked();
}

void SessionLockWatcher::onScreenSaverActiveChanged(bool active)
{
    if (active)
        emit sessionLocked();
}
