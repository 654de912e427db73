#include "TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

// Each start is a real process of the probe program (guard_probe/main.cpp), with places of its own (a
// temporary folder and a home folder) so that nothing touches the user's.
class InstanceGuardTest : public TempDirTest
{
protected:

    void TearDown() override
    {
        for (QProcess &process : processes) {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(10000);
            }
        }
    }

    QProcess &start(const QString &program = QStringLiteral(GUARD_PROBE_PATH))
    {
        return startWith(program, { places.path(), path(QStringLiteral("home")) });
    }

    QProcess &startWith(const QString &program, const QStringList &arguments)
    {
        QProcess &process = processes.emplace_back();
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
        return process;
    }

    static std::string nextLine(QProcess &process)
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(20000))
                return "(no line; the process "
                    + std::string(process.state() == QProcess::NotRunning ? "ended" : "hangs") + ")";
        }
        return process.readLine().trimmed().toStdString();
    }

    static void expectEndsCleanly(QProcess &process)
    {
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    // A second start asks the running copy to show itself; the running copy then ends.
    void showAndEnd(QProcess &running, const QString &program = QStringLiteral(GUARD_PROBE_PATH))
    {
        showAndEnd(running, start(program));
    }

    void showAndEnd(QProcess &running, QProcess &second)
    {
        EXPECT_EQ(nextLine(second), "NOTIFIED");
        expectEndsCleanly(second);
        EXPECT_EQ(nextLine(running), "SHOW");
        expectEndsCleanly(running);
    }

    QStringList guardFiles() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    }

    QString folder() const { return places.path() + QStringLiteral("/quillet-%1").arg(::geteuid()); }

    QTemporaryDir places;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::list<QProcess> processes;
};

TEST_F(InstanceGuardTest, SecondStartBringsTheFirstToTheFrontAndEnds)
{
    QProcess &first = start();
    ASSERT_EQ(nextLine(first), "ACQUIRED");
    EXPECT_EQ(guardFiles(), (QStringList {"guard_probe.lock", "guard_probe.socket"}));

    showAndEnd(first);

    EXPECT_TRUE(guardFiles().isEmpty()) << "a copy that ended normally leaves no lock and no socket";
    QProcess &next = start();
    EXPECT_EQ(nextLine(next), "ACQUIRED");
    showAndEnd(next);
}

TEST_F(InstanceGuardTest, CopiesUnderDifferentFileNamesRunSideBySide)
{
    const QString copy = path("Quillet3-copy");
    ASSERT_TRUE(QFile::copy(QStringLiteral(GUARD_PROBE_PATH), copy));

    QProcess &original = start();
    ASSERT_EQ(nextLine(original), "ACQUIRED");
    QProcess &renamed = start(copy);
    ASSERT_EQ(nextLine(renamed), "ACQUIRED");

    // Each request reaches only the copy of its own name: the original is still waiting afterwards.
    showAndEnd(renamed, copy);
    EXPECT_EQ(original.state(), QProcess::Running);
    showAndEnd(original);
}

TEST_F(InstanceGuardTest, KilledCopyDoesNotBlockTheNextStart)
{
    QProcess &first = start();
    ASSERT_EQ(nextLine(first), "ACQUIRED");
    first.kill(); // SIGKILL: no clean-up runs
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_EQ(guardFiles(), (QStringList {"guard_probe.lock", "guard_probe.socket"})) << "the lock was left behind";

    QProcess &next = start();
    ASSERT_EQ(nextLine(next), "ACQUIRED");
    // It listens on the socket the killed copy left, so a third start still reaches it.
    showAndEnd(next);
}

TEST_F(InstanceGuardTest, CopyThatRunsForDaysKeepsItsLock)
{
    QProcess &first = start();
    ASSERT_EQ(nextLine(first), "ACQUIRED");
    const QDateTime daysAgo = QDateTime::currentDateTime().addDays(-3);
    QFile lock(folder() + "/guard_probe.lock");
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(daysAgo, QFileDevice::FileModificationTime));
    lock.close();

    showAndEnd(first);
}

TEST_F(InstanceGuardTest, EveryStartFindsTheSamePlaceWithOrWithoutARuntimeFolder)
{
    // The system's places, under a name of this test's alone.
    const QString probe = path(QStringLiteral("guard_probe-%1").arg(QFileInfo(tmp.path()).fileName()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GUARD_PROBE_PATH), probe));
    environment.insert("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")));
    QDir().mkpath(path(QStringLiteral("runtime")));
    QProcess &first = startWith(probe, {});
    ASSERT_EQ(nextLine(first), "ACQUIRED");
    const QString folder = QStringLiteral("/tmp/quillet-%1").arg(geteuid());
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QFileInfo(probe).fileName() + QStringLiteral(".lock")));
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    // A start from a terminal without the session's folder, with another temporary folder.
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", tmp.path());
    environment.insert("HOME", path(QStringLiteral("elsewhere")));
    showAndEnd(first, startWith(probe, {}));
}

// Someone else made the fallback folder first (anyone can write to the temporary folder): it is not
// used, and the guard goes on in a private folder of the user's own.
TEST_F(InstanceGuardTest, AFallbackFolderOfAnotherUserIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    const QString foreign = folder();
    ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0); // nobody

    QProcess &first = start();
    ASSERT_EQ(nextLine(first), "ACQUIRED");
    EXPECT_TRUE(QDir(foreign).isEmpty()) << "nothing of ours in the other user's folder";
    const QString own = path("home/.cache/quillet-run");
    EXPECT_TRUE(QFile::exists(own + "/guard_probe.lock"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The guard still works: a second start reaches the first.
    showAndEnd(first);

    // A folder of ours that others may enter is refused as well; with no private place left the
    // probe is refused (the program then says why and does not start unguarded).
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    QProcess &refused = start();
    EXPECT_EQ(nextLine(refused), "NO PRIVATE FOLDER");
}
