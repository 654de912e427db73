#include "StdSysCtl.h"

#include "InstanceGuard.h"

#include "DialogService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

InstanceGuard *g_guard = nullptr;

} // namespace

QString InstanceName(QCoreApplication &application)
{
    Q_UNUSED(application);
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The arguments as the user typed them: Qt has taken its own options (-style, -platform, ...)
// out of QCoreApplication::arguments() by now, the process's command line still has them.
QStringList TypedArguments()
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QCoreApplication::arguments();
    QStringList arguments;
    const QList<QByteArray> parts = cmdline.readAll().split('\0');
    for (const QByteArray &part : parts)
        arguments << QString::fromLocal8Bit(part);
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast(); // the terminator of the last argument
    return arguments;
}

bool IsFirstInstance(QCoreApplication &application)
{
    const QStringList arguments = TypedArguments();
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("-a"))
        return true;
    const QString name = InstanceName(application);
    auto *guard = new InstanceGuard(name, &application);
    if (!guard->hasPrivateFolder()) {
        // Unguarded, two copies would save over each other's data.
        ShowMessage(QStringLiteral("Quillet を起動できません。二重起動を防ぐための自分専用のフォルダを用意できませんでした。\n"
                                   "次のフォルダが他のユーザーのものか、他のユーザーも使えるようになっています:\n%1")
                        .arg(QDir::toNativeSeparators(guard->refusedFolders().join(QLatin1Char('\n')))));
        delete guard;
        return false;
    }
    if (!guard->tryAcquire()) {
        ActivatePrevInstance(name);
        delete guard;
        return false;
    }
    g_guard = guard;
    return true;
}

void ActivatePrevInstance(const QString &name)
{
    InstanceGuard other(name);
    other.notifyRunningInstance();
}

void ClearInstanceMarker(QCoreApplication &application)
{
    Q_UNUSED(application);
    if (g_guard) {
        g_guard->release();
        delete g_guard;
        g_guard = nullptr;
    }
}

InstanceGuard *CurrentInstanceGuard()
{
    return g_guard;
}
