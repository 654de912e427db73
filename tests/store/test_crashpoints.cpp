// Every crash point of every saving path: the table save (with the backups' rotation), the restore
// of the backups and the settings save are each killed right before each of their calls that change
// the folder or make it durable (openat, write, fsync, rename, link, unlink on the folder's files),
// one run a point; after each kill the program's own start must find the old state or the new one,
// whole and loadable, and nothing of the save left behind. The sync import has a test of its own.
//
// The points come from one traced run of the save (strace), the kills from strace's injection of
// SIGKILL before the n-th call of a kind. The runs go a few at a time, each in a folder of its own.

#include "PowerCutModel.h"
#include "SavePaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <functional>
#include <list>

namespace {

const QStringList kCalls {"openat", "write", "fsync", "fdatasync", "rename", "link", "unlink"};

QString saveLoop()
{
    return QString::fromUtf8(SAVE_LOOP_PATH);
}

QString strace()
{
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

struct Point
{
    QString call;
    int n = 0; // the n-th call of its kind in the run
};

// The calls of a traced run that touch the folder, each with its number among the calls of its kind.
QList<Point> pointsOf(const QString &log, const QString &folder)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, int> counts;
    QList<Point> points;
    static const QRegularExpression line(QStringLiteral("^(?:\\d+ +)?([a-z0-9_]+)\\("));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(raw);
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch() || !kCalls.contains(match.captured(1)))
            continue;
        const int n = ++counts[match.captured(1)];
        if (text.contains(folder))
            points.append({match.captured(1), n});
    }
    return points;
}

} // namespace

class CrashPoints : public SavePathTest
{
protected:
    struct Figures
    {
        int points = 0;
        int killed = 0;
        int states = 0;
        int wrong = 0;
    };

    // What each run injects at its point: a kill before the call, or a flush that fails with EIO.
    enum class Fault
    {
        Kill,
        FailedFlush,
    };

    Figures run(const SavePath &path, Fault fault = Fault::Kill)
    {
        Figures figures;
        const QString record = this->path(QStringLiteral("%1-record/").arg(QLatin1String(path.name)));
        QDir().mkpath(record);
        path.prepare(record);
        QProcess traced;
        traced.setProcessEnvironment(PowerCut::tracedEnvironment());
        traced.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString log = this->path(QStringLiteral("%1.trace").arg(QLatin1String(path.name)));
        traced.start(strace(),
            QStringList {"-f", "-y", "-o", log, "-e", "trace=" + kCalls.join(QLatin1Char(',')), saveLoop()}
                + path.arguments(record));
        EXPECT_TRUE(traced.waitForFinished(60000));
        EXPECT_EQ(traced.exitCode(), 0) << path.name << ": the traced run failed";
        QList<Point> points = pointsOf(log, QDir(record).absolutePath());
        if (fault == Fault::FailedFlush)
            points.removeIf([](const Point &p) {
                return p.call != QLatin1String("fsync") && p.call != QLatin1String("fdatasync");
            });
        EXPECT_GT(points.size(), fault == Fault::Kill ? 5 : 2) << path.name;
        figures.points = static_cast<int>(points.size());

        // A few runs at a time: the machine may have two cores.
        const int parallel = std::clamp(QThread::idealThreadCount(), 2, 4);
        struct Run
        {
            Point point;
            QString folder;
            std::unique_ptr<QProcess> process;
        };
        std::list<Run> running;
        qsizetype next = 0;
        const auto finish = [&](Run &r) {
            EXPECT_TRUE(r.process->waitForFinished(60000));
            const bool completed = r.process->exitStatus() == QProcess::NormalExit && r.process->exitCode() == 0;
            if (fault == Fault::Kill) {
                // strace ends itself with the signal that killed the save; any other end is a failure of
                // the save itself.
                EXPECT_TRUE(completed || r.process->exitStatus() == QProcess::CrashExit)
                    << path.name << " " << r.point.call.toStdString() << " " << r.point.n << ": ended with "
                    << r.process->exitCode();
                if (!completed)
                    ++figures.killed;
            } else {
                // A flush that failed is a save that failed, and the save says so.
                EXPECT_TRUE(r.process->exitStatus() == QProcess::NormalExit && r.process->exitCode() == 1)
                    << path.name << ": a failed " << r.point.call.toStdString() << " #" << r.point.n
                    << " went unreported (exit " << r.process->exitCode() << ")";
                if (!completed)
                    ++figures.killed;
            }
            const QString wrong = path.check(r.folder, completed);
            ++figures.states;
            if (!wrong.isEmpty()) {
                ++figures.wrong;
                ADD_FAILURE() << path.name << ": killed before " << r.point.call.toStdString() << " #" << r.point.n
                              << ": " << wrong.toStdString();
            }
        };
        while (next < points.size() || !running.empty()) {
            while (next < points.size() && static_cast<int>(running.size()) < parallel) {
                Run &r = running.emplace_back();
                r.point = points.at(next);
                r.folder = this->path(QStringLiteral("%1-%2/").arg(QLatin1String(path.name)).arg(next));
                ++next;
                QDir().mkpath(r.folder);
                path.prepare(r.folder);
                r.process = std::make_unique<QProcess>();
                r.process->setProcessEnvironment(PowerCut::tracedEnvironment());
                r.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                r.process->start(strace(),
                    QStringList {"-f", "-o", "/dev/null", "-e",
                        QStringLiteral("inject=%1:%2:when=%3")
                            .arg(r.point.call,
                                fault == Fault::Kill ? QStringLiteral("signal=KILL") : QStringLiteral("error=EIO"))
                            .arg(r.point.n),
                        saveLoop()}
                        + path.arguments(r.folder));
            }
            finish(running.front());
            QDir(running.front().folder).removeRecursively();
            running.pop_front();
        }
        std::printf("%s of the %s: %d points, %d ended there, %d states checked, %d wrong\n",
            fault == Fault::Kill ? "crash points" : "failed flushes", path.name, figures.points, figures.killed,
            figures.states, figures.wrong);
        return figures;
    }
};

TEST_F(CrashPoints, EveryPointOfEverySaveLeavesTheOldStateOrTheNewOne)
{
    ASSERT_FALSE(strace().isEmpty()) << "strace is installed by scripts/install-deps.sh";
    const QList<SavePath> paths = savePaths();
    Figures all;
    for (const SavePath &path : paths) {
        const Figures f = run(path);
        EXPECT_GT(f.killed, f.points / 2) << path.name << ": the kills fell where the trace said";
        all.points += f.points;
        all.killed += f.killed;
        all.states += f.states;
        all.wrong += f.wrong;
    }
    std::printf("crash points: %lld paths, %d points, %d killed, %d states checked, %d wrong\n",
        static_cast<long long>(paths.size()), all.points, all.killed, all.states, all.wrong);
    EXPECT_EQ(all.wrong, 0);
}

// Every flush of every save fails in turn (EIO, a disk's write error at that moment): the save
// reports it, and the files are still the old state or the new one.
TEST_F(CrashPoints, EveryFailedFlushOfEverySaveIsReported)
{
    ASSERT_FALSE(strace().isEmpty()) << "strace is installed by scripts/install-deps.sh";
    Figures all;
    for (const SavePath &path : savePaths()) {
        const Figures f = run(path, Fault::FailedFlush);
        all.points += f.points;
        all.wrong += f.wrong;
    }
    std::printf("failed flushes: %d points, %d wrong\n", all.points, all.wrong);
    EXPECT_EQ(all.wrong, 0);
}
