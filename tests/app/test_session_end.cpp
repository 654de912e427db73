// The end of the session and power events: SIGTERM and SIGHUP save as "終了" does, in the running
// program and in-process; the session manager's quit request passes the close query; logind's
// sleep signal reaches the program over D-Bus, and only from logind.

#include "AppFixture.h"
#include "PrivateBus.h"
#include "LogindSleepWatcher.h"
#include "TIniFile.h"
#include "TerminationSignals.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <unistd.h>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Ends the program the way a desktop session does and checks what is left on disk. The in-process
// tests change a title, raise a signal or post a quit event, let the event loop run until the
// controller has closed, then read the titles back through a separate data module, so that rows
// still in the controller's memory cannot pass for saved ones. The child-process test does the
// same to a copy of the executable and sends the signal only once the process catches it. The
// remaining tests drive LogindSleepWatcher, on a private bus and with no bus at all.
QStringList titlesOnDisk(const QString &dataFile)
{
    TDataModuleQuillet3 dm;
    dm.ClientDataSet1->LoadFromFile(dataFile);
    dm.ClientDataSet1->SetFiltered(false);
    QStringList titles;
    for (int i = 0; i < dm.ClientDataSet1->RecordCount(); ++i)
        titles << dm.ClientDataSet1->FieldValueAt(i, dm.ClientDataSet1TITLE).toString();
    return titles;
}

// True when the process has a handler of its own for the signal (the kernel's caught-signals mask).
bool catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has already gone has no status file; the answer is then false and a polling
    // caller runs into its timeout.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The mask is hexadecimal and signal n has bit n - 1. SIGTERM is 15, so a mask of 4000
        // shifted right by 14 gives 1; SIGHUP is 1 and is read from the lowest bit unshifted.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

} // namespace

class TerminationSignal : public ControllerTest
{
};

TEST_F(TerminationSignal, SavesDataThenSettingsAndEnds)
{
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        writeAppData(tmp.path());
        // Without the removal, the settings file of the SIGTERM round would satisfy the existence
        // check of the SIGHUP round.
        QFile::remove(path("Quillet3.usi"));
        start();
        store->ClientDataSet1->Edit();
        store->ClientDataSet1TITLE->SetAsString(QStringLiteral("saved at %1").arg(signalNumber));
        store->ClientDataSet1->Post();
        QStringList order;
        QObject::connect(mainForm()->ActionCheckpoint, &QAction::triggered, [&] { order << "data"; });
        QObject::connect(mainForm()->ActionSaveBaseSettings, &QAction::triggered, [&] { order << "settings"; });

        ::raise(signalNumber);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->Closed(); })) << signalNumber;
        EXPECT_EQ(order, (QStringList {"data", "settings"})) << signalNumber;
        EXPECT_TRUE(QFileInfo::exists(path("Quillet3.usi"))) << signalNumber;
        EXPECT_TRUE(titlesOnDisk(path("Quillet3.cds")).contains(QStringLiteral("saved at %1").arg(signalNumber)));
        controller.reset();
    }
    // The controller gave the signals back: a new one can take them again.
    TerminationSignals again;
    EXPECT_TRUE(again.isActive());
}

TEST_F(TerminationSignal, TheQuitRequestPassesTheCloseQuery)
{
    writeAppData(tmp.path());
    start();
    store->ClientDataSet1->Edit();
    store->ClientDataSet1TITLE->SetAsString(QStringLiteral("saved at quit"));
    store->ClientDataSet1->Post();
    // The event queue takes ownership of the event, which is why it is allocated and not deleted
    // here. It is delivered once qWaitFor runs the event loop.
    QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->Closed(); }));
    EXPECT_TRUE(titlesOnDisk(path("Quillet3.cds")).contains(QStringLiteral("saved at quit")));
}

// The real program, killed politely.
class RunningProgram : public TempDirTest
{
};

TEST_F(RunningProgram, SigtermAndSighupEndItNormallyAfterSaving)
{
    QTemporaryDir runtime;
    const QString exe = path("Quillet3");
    // The program runs from a copy beside the data files, and its settings file is looked for in
    // the same folder afterwards.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(QUILLET_EXE_PATH), exe));
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int signalNumber : {SIGTERM, SIGHUP}) {
        writeAppData(tmp.path());
        QFile::remove(path("Quillet3.usi"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The instance guard's place, of this test alone.
        env.insert(QStringLiteral("QUILLET_INSTANCE_DIR"), runtime.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(10000));
        const QString socket = runtime.path() + QStringLiteral("/quillet-%1/Quillet3.socket").arg(::geteuid());
        // A started process is not yet a ready one: a signal that comes before the handler is
        // installed has its default action and kills the program without a save.
        ASSERT_TRUE(QTest::qWaitFor([&] { return catches(program.processId(), signalNumber); }, 20000))
            << signalNumber << ": the program took the signal over during its start";

        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        ASSERT_TRUE(program.waitForFinished(20000)) << signalNumber;
        // QProcess reports a death by signal as CrashExit, so this tells an orderly end from a
        // kill.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signalNumber << ": not killed by the signal";
        EXPECT_EQ(program.exitCode(), 0) << signalNumber;
        const TIniFile ini(path("Quillet3.usi"));
        // The default of -1 makes a missing file or key fail the comparison.
        EXPECT_GT(ini.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("FormWidth"), -1), 0)
            << signalNumber << ": the settings were written at the end";
        EXPECT_FALSE(QFileInfo::exists(socket)) << signalNumber << ": the instance mark is gone";
    }
}

// ---------------------------------------------------------------- logind over D-Bus

TEST_F(PrivateBus, PrepareForSleepReachesTheWatcherOnlyFromLogind)
{
    QDBusConnection logind = connect(QStringLiteral("fake-logind"));
    QDBusConnection impostor = connect(QStringLiteral("impostor"));
    ASSERT_TRUE(logind.isConnected());
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    LogindSleepWatcher watcher(connect(QStringLiteral("program")));
    ASSERT_TRUE(watcher.isListening());
    QSignalSpy spy(&watcher, &LogindSleepWatcher::prepareForSleep);

    sendSleep(impostor, true);
    sendSleep(logind, true);
    ASSERT_TRUE(spy.wait(5000));
    sendSleep(logind, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.size() >= 2; }, 5000));
    // The bus routed the impostor's signal first: taken, it would be the first of these.
    ASSERT_EQ(spy.size(), 2) << "the impostor's signal was not taken";
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    // Had the impostor's signal been taken, the wait could end with the entries true and true, and
    // this check would fail even though the count is 2.
    EXPECT_FALSE(spy.at(1).at(0).toBool());
}

TEST(SleepWatcher, NoBusBreaksNothing)
{
    LogindSleepWatcher watcher(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
    EXPECT_FALSE(watcher.isListening());
    // Qt keeps a named connection until it is told to drop it, and another test connects under the
    // same name.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}
