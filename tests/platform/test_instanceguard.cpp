#include "TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

// Each start is a real process of the probe program (guard_probe/main.cpp), with its own runtime folder
// so that nothing touches the user's session.
class InstanceGuardTest : public TempDirTest
{
protected:
    void SetUp() override { environment.insert("XDG_RUNTIME_DIR", runtimeDir.path()); }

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
        QProcess &process = processes.emplace_back();
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {});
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
        QProcess &second = start(program);
        EXPECT_EQ(nextLine(second), "NOTIFIED");
        expectEndsCleanly(second);
        EXPECT_EQ(nextLine(running), "SHOW");
        expectEndsCleanly(running);
    }

    QStringList guardFiles() const
    {
        return QDir(runtimeDir.path() + "/quillet").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir runtimeDir;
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
    QFile lock(runtimeDir.path() + "/quillet/guard_probe.lock");
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(daysAgo, QFileDevice::FileModificationTime));
    lock.close();

    showAndEnd(first);
}

TEST_F(InstanceGuardTest, WithoutRuntimeFolderUsesAPrivateFolderInTemp)
{
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", tmp.path());
    const QString folder = path(QStringLiteral("quillet-%1").arg(geteuid()));

    QProcess &first = start();
    ASSERT_EQ(nextLine(first), "ACQUIRED");
    EXPECT_TRUE(QFile::exists(folder + "/guard_probe.lock"));
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    showAndEnd(first);
}
