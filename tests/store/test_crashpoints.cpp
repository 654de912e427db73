// Every crash point of every saving path: the table save (with the backups' rotation), the restore
// of the backups and the settings save are each killed right before each of their calls that change
// the folder or make it durable (openat, write, fsync, rename, link, unlink on the folder's files),
// one run a point; after each kill the program's own start must find the old state or the new one,
// whole and loadable, and nothing of the save left behind. The sync import has a test of its own.
//
// The points come from one traced run of the save (strace), the kills from strace's injection of
// SIGKILL before the n-th call of a kind. The runs go a few at a time, each in a folder of its own.

#include "DataFolderFixture.h"
#include "ReplacingFileWriter.h"
#include "TIniFile.h"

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

// LeakSanitizer stops the world through ptrace, which a process that strace already traces
// refuses: in the sanitizer build its check would fail every run at exit.
QProcessEnvironment tracedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = QStringLiteral("ASAN_OPTIONS");
    env.insert(asan, env.value(asan) + QStringLiteral(":detect_leaks=0"));
    return env;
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

class CrashPoints : public DataFolderTest
{
protected:
    struct SavePath
    {
        const char *name;
        std::function<void(const QString &folder)> prepare;
        std::function<QStringList(const QString &folder)> arguments;
        // What is wrong with the folder after the run; empty when nothing is.
        std::function<QString(const QString &folder, bool completed)> check;
    };

    struct Figures
    {
        int points = 0;
        int killed = 0;
        int states = 0;
        int wrong = 0;
    };

    Figures run(const SavePath &path)
    {
        Figures figures;
        const QString record = this->path(QStringLiteral("%1-record/").arg(QLatin1String(path.name)));
        QDir().mkpath(record);
        path.prepare(record);
        QProcess traced;
        traced.setProcessEnvironment(tracedEnvironment());
        traced.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString log = this->path(QStringLiteral("%1.trace").arg(QLatin1String(path.name)));
        traced.start(strace(),
            QStringList {"-f", "-y", "-o", log, "-e", "trace=" + kCalls.join(QLatin1Char(',')), saveLoop()}
                + path.arguments(record));
        EXPECT_TRUE(traced.waitForFinished(60000));
        EXPECT_EQ(traced.exitCode(), 0) << path.name << ": the traced run failed";
        const QList<Point> points = pointsOf(log, QDir(record).absolutePath());
        EXPECT_GT(points.size(), 5) << path.name;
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
            // strace ends itself with the signal that killed the save; any other end is a failure of the
            // save itself.
            EXPECT_TRUE(completed || r.process->exitStatus() == QProcess::CrashExit)
                << path.name << " " << r.point.call.toStdString() << " " << r.point.n << ": ended with "
                << r.process->exitCode();
            if (!completed)
                ++figures.killed;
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
                r.process->setProcessEnvironment(tracedEnvironment());
                r.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                r.process->start(strace(),
                    QStringList {"-f", "-o", "/dev/null", "-e",
                        QStringLiteral("inject=%1:signal=KILL:when=%2").arg(r.point.call).arg(r.point.n), saveLoop()}
                        + path.arguments(r.folder));
            }
            finish(running.front());
            QDir(running.front().folder).removeRecursively();
            running.pop_front();
        }
        std::printf("crash points of the %s: %d points, %d killed, %d states checked, %d wrong\n", path.name,
            figures.points, figures.killed, figures.states, figures.wrong);
        return figures;
    }

    // The generation of a backup pair, -1 for a mix or an unloadable one, -2 for none.
    static int backupGeneration(const QString &folder)
    {
        const QString data = folder + QStringLiteral("Quillet3.cds.bak");
        const QString list = folder + QStringLiteral("Quillet3List.cds.bak");
        if (!QFile::exists(data) && !QFile::exists(list))
            return -2;
        TDataModuleQuillet3 store;
        DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
        try {
            files.load(list, data);
        } catch (const QuilletError &) {
            return -1;
        }
        return generationOf(store);
    }

    // Names in the folder other than the expected ones.
    static QStringList leftovers(const QString &folder, const QStringList &expected)
    {
        QStringList extra;
        for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!expected.contains(name))
                extra << name;
        }
        return extra;
    }

    // The program's start on that folder: recovery and load; the generation, or -2 and why.
    static int startOn(const QString &folder, QString *why)
    {
        TDataModuleQuillet3 store;
        DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
        try {
            files.recover();
            files.load(files.tableFiles().list(), files.tableFiles().data());
        } catch (const QuilletError &e) {
            *why = e.message();
            return -2;
        }
        return generationOf(store);
    }
};

TEST_F(CrashPoints, EveryPointOfEverySaveLeavesTheOldStateOrTheNewOne)
{
    ASSERT_FALSE(strace().isEmpty()) << "strace is installed by scripts/install-deps.sh";
    const QStringList pairAndBackups {"Quillet3.cds", "Quillet3List.cds", "Quillet3.cds.bak", "Quillet3List.cds.bak"};

    const QList<SavePath> paths {
        // The table save: gen 1 with the backups of gen 0 becomes gen 2 with the backups of gen 1.
        {"table save",
            [](const QString &folder) {
                writeGeneration(folder, 0);
                QFile::rename(folder + "Quillet3.cds", folder + "Quillet3.cds.bak");
                QFile::rename(folder + "Quillet3List.cds", folder + "Quillet3List.cds.bak");
                writeGeneration(folder, 1);
            },
            [](const QString &folder) {
                return QStringList {"--once", folder};
            },
            [&](const QString &folder, bool completed) -> QString {
                QString why;
                const int gen = startOn(folder, &why);
                if (gen == -2)
                    return QStringLiteral("unloadable: ") + why;
                if (gen != 2 && (completed || gen != 1))
                    return QStringLiteral("pair of gen %1").arg(gen);
                const int backups = backupGeneration(folder);
                if (backups != gen - 1)
                    return QStringLiteral("gen %1 with backups of gen %2").arg(gen).arg(backups);
                const QStringList extra = leftovers(folder, pairAndBackups);
                return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
            }},
        // The restore of the backups of missing files: none or both, the backups kept.
        {"backups' restore",
            [](const QString &folder) {
                writeGeneration(folder, 1);
                QFile::rename(folder + "Quillet3.cds", folder + "Quillet3.cds.bak");
                QFile::rename(folder + "Quillet3List.cds", folder + "Quillet3List.cds.bak");
            },
            [](const QString &folder) {
                return QStringList {"--restore", folder};
            },
            [&](const QString &folder, bool completed) -> QString {
                QString why;
                const bool none
                    = !QFile::exists(folder + "Quillet3.cds") && !QFile::exists(folder + "Quillet3List.cds");
                const int gen = startOn(folder, &why);
                if (gen == -2)
                    return QStringLiteral("unloadable: ") + why;
                if (none ? completed : gen != 1)
                    return QStringLiteral("after the restore: pair of gen %1").arg(none ? -3 : gen);
                if (!none && (!QFile::exists(folder + "Quillet3.cds") || !QFile::exists(folder + "Quillet3List.cds")))
                    return QStringLiteral("one file restored without the other");
                if (backupGeneration(folder) != 1)
                    return QStringLiteral("backups lost");
                const QStringList extra = leftovers(folder, pairAndBackups);
                return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
            }},
        // The settings save: ten keys written one after the other, each a whole new file.
        {"settings save",
            [](const QString &folder) {
                QFile file(folder + "Quillet3.usi");
                file.open(QIODevice::WriteOnly);
                file.write("[KEEP]\na=1\n[GEN]\n");
                for (int key = 0; key < 10; ++key)
                    file.write(QByteArray::number(key) + "=gen 1\n");
            },
            [](const QString &folder) {
                return QStringList {"--settings", folder + "Quillet3.usi"};
            },
            [](const QString &folder, bool completed) -> QString {
                const QString file = folder + "Quillet3.usi";
                try {
                    const TIniFile ini(file);
                    QString values;
                    for (int key = 0; key < 10; ++key)
                        values += ini.ReadString(QStringLiteral("GEN"), QString::number(key), QString()).right(1);
                    static const QRegularExpression written(QStringLiteral("^2*1*$"));
                    if (!written.match(values).hasMatch() || (completed && values != QStringLiteral("2222222222")))
                        return QStringLiteral("keys of gens ") + values;
                    if (ini.ReadString(QStringLiteral("KEEP"), QStringLiteral("a"), QString()) != QStringLiteral("1"))
                        return QStringLiteral("a key of another section lost");
                } catch (const QuilletError &e) {
                    return QStringLiteral("unreadable: ") + e.message();
                }
                ReplacingFileWriter::removeLeftovers(file); // as the start does
                const QStringList extra = leftovers(folder, {"Quillet3.usi"});
                return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
            }},
    };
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
