// The power-loss model (PowerCutModel.h) on every save: at every point of a recorded save the power
// is cut, and every disk that may then be left is written out; the program's start must find the
// old state or the new one, whole and loadable, and after the last call the new one.

#include "PowerCutModel.h"
#include "SavePaths.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

class PowerLoss : public SavePathTest
{
};

TEST_F(PowerLoss, EveryCutOfEverySaveLeavesTheOldStateOrTheNewOne)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is installed by scripts/install-deps.sh";
    int totalPoints = 0, totalStates = 0, totalWrong = 0;
    const QList<SavePath> paths = savePaths();
    for (const SavePath &path : paths) {
        const QString folder = this->path(QStringLiteral("%1/").arg(QLatin1String(path.name)));
        QDir().mkpath(folder);
        path.prepare(folder);
        PowerCut::DiskModel disk(folder);
        QProcess traced;
        traced.setProcessEnvironment(PowerCut::tracedEnvironment());
        traced.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString log = this->path(QStringLiteral("%1.trace").arg(QLatin1String(path.name)));
        traced.start(strace,
            QStringList {"-f", "-y", "-xx", "-s", "16777216", "-o", log, "-e", PowerCut::tracedCalls(),
                QString::fromUtf8(SAVE_LOOP_PATH)}
                + path.arguments(folder));
        ASSERT_TRUE(traced.waitForFinished(60000));
        ASSERT_EQ(traced.exitCode(), 0) << path.name << ": the traced save failed";

        const PowerCut::Figures f = PowerCut::checkCuts(disk, log, this->path(QStringLiteral("cut/")), path.check,
            [&](int point, const QString &why, const QString &files) {
                ADD_FAILURE() << path.name << ": power cut at point " << point << ": " << why.toStdString()
                              << "; disk: " << files.toStdString();
            });
        const int points = f.points, states = f.disks, wrong = f.wrong;
        std::printf("power cuts of the %s: %d points, %d disks checked, %d wrong\n", path.name, points, states, wrong);
        EXPECT_GT(points, 10) << path.name << ": the trace was read";
        totalPoints += points;
        totalStates += states;
        totalWrong += wrong;
    }
    std::printf("power cuts: %lld paths, %d points, %d disks checked, %d wrong\n", static_cast<long long>(paths.size()),
        totalPoints, totalStates, totalWrong);
    EXPECT_EQ(totalWrong, 0);
}

// A busy machine lets one thread's traced call interrupt another's: strace then writes the first
// in two lines, and a write read from only one of them would be missing from the model's disk.
TEST_F(PowerLoss, ACallInterruptedByAnotherThreadIsReadWhole)
{
    QFile trace(path("interrupted.trace"));
    ASSERT_TRUE(trace.open(QIODevice::WriteOnly));
    // As strace -xx writes them: paths and strings byte by byte in hexadecimal ("/d/T", "ab").
    trace.write("100 write(5<\\x2f\\x64\\x2f\\x54>, \"\\x61\\x62\", 2 <unfinished ...>\n"
                "101 close(7<\\x2f\\x64\\x2f\\x6f>) = 0\n"
                "100 <... write resumed>) = 2\n");
    trace.close();
    const QList<PowerCut::Call> calls = PowerCut::readTrace(trace.fileName());
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0).name, QStringLiteral("close"));
    EXPECT_EQ(calls.at(1).name, QStringLiteral("write"));
    EXPECT_EQ(calls.at(1).result, 2);
    EXPECT_EQ(calls.at(1).strings, QList<QByteArray> {"ab"});
    EXPECT_EQ(calls.at(1).paths, QList<QByteArray> {"/d/T"});
}
