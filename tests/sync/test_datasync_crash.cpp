// An import killed at any moment: the next start finds the pair the import replaced or the pair of
// the package, whole and loadable, never one file of each, with the backups of the import before
// it, and nothing of the package left behind. A child (sync_loop) imports packages whose every title
// and item name is "gen N"; it is killed before a chosen system call (when strace is there) and at
// spread-out moments; after every kill this process starts the window as the program does.

#include "DataSyncFixture.h"
#include "GenerationPair.h"
#include "PowerCutModel.h"
#include "QuilletError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kEntries = 20;
constexpr int kPackages = 3; // gen 1, 2, 3, imported in turn; gen 0 is the pair before any import

int nextGeneration(int gen)
{
    return gen % kPackages + 1;
}

// The distinct values of a text field over every row of a table, filtered or not.
QSet<QString> valuesOf(TClientDataSet *table, TField *field)
{
    table->SetFiltered(false);
    QSet<QString> values;
    for (int i = 0; i < table->RecordCount(); ++i)
        values.insert(table->FieldValueAt(i, field).toString());
    return values;
}

// "gen N" everywhere: N; a pair of two generations or of several in one file: -1.
int generationOf(const QSet<QString> &titles, const QSet<QString> &names)
{
    return titles.size() == 1 && titles == names ? titles.begin()->section(QLatin1Char(' '), 1).toInt() : -1;
}

// A group and its entries, each entry with three list items, all titled "gen N".
void writeGeneration(const QString &folder, int gen)
{
    writeGenerationPair(folder + QLatin1Char('/'), gen, kEntries, 3);
}

} // namespace

class ImportCrash : public DataSyncFiles
{
protected:
    void SetUp() override
    {
        DataSyncFiles::SetUp();
        writeGeneration(tmp.path(), 0);
        QDir().mkpath(path(QStringLiteral("packages")));
        for (int gen = 1; gen <= kPackages; ++gen) {
            const QString folder = path(QStringLiteral("packages/gen%1").arg(gen));
            QDir().mkpath(folder);
            writeGeneration(folder, gen);
            TplArchiever7ZIP archiver(nullptr);
            archiver.SetPW(TFormDataSync::ShippedArchivePassword);
            QString message;
            ASSERT_TRUE(archiver.PackFiles(
                {folder + QStringLiteral("/Quillet3.cds"), folder + QStringLiteral("/Quillet3List.cds")}, package(gen),
                message))
                << message.toStdString();
        }
    }

    QString package(int gen) const { return path(QStringLiteral("packages/pkg-%1.zip").arg(gen)); }

    QStringList packagesFrom(int gen) const
    {
        QStringList packages;
        for (int i = 0; i < kPackages; ++i, gen = nextGeneration(gen))
            packages << package(gen);
        return packages;
    }

    struct Found
    {
        QString unloadable; // what the start said; empty when it loaded
        int gen = -1; // -1: a mixed pair
        int backupGen = -2; // -1: a mixed or unloadable backup pair; -2: no backups
        QStringList leftovers;
    };

    // The program's own start: it finishes or undoes the import that was cut short and loads.
    Found startAndLook()
    {
        Found found;
        DialogService::script().clear();
        start();
        if (!DialogService::script().dialogs().isEmpty()) {
            found.unloadable = DialogService::script().dialogs().first().text;
            return found;
        }
        found.gen = generationOf(valuesOf(store->ClientDataSet1, store->ClientDataSet1TITLE),
            valuesOf(store->ClientDataSet2, store->ClientDataSet2ITEMNAME));
        if (store->ClientDataSet1->RecordCount() != kEntries + 1)
            found.gen = -1;
        form.reset();
        store.reset();

        const bool backups = QFileInfo::exists(path("Quillet3.cds.sav")),
                   listBackup = QFileInfo::exists(path("Quillet3List.cds.sav"));
        if (backups || listBackup) {
            TDataModuleQuillet3 dm;
            try {
                dm.ClientDataSet1->LoadFromFile(path("Quillet3.cds.sav"));
                dm.ClientDataSet2->LoadFromFile(path("Quillet3List.cds.sav"));
                found.backupGen = generationOf(valuesOf(dm.ClientDataSet1, dm.ClientDataSet1TITLE),
                    valuesOf(dm.ClientDataSet2, dm.ClientDataSet2ITEMNAME));
            } catch (const QuilletError &) {
                found.backupGen = -1;
            }
        }
        const QSet<QString> expected {"Quillet3.cds", "Quillet3List.cds", "Quillet3.cds.sav", "Quillet3List.cds.sav",
            "Quillet3data.zip", "Quillet3.usi", "packages"};
        for (const QString &name : folderFiles(tmp.path())) {
            if (!expected.contains(name))
                found.leftovers << name;
        }
        return found;
    }

    // The backups an import to gen leaves: the pair before it.
    static bool backupsFit(int gen, int backupGen)
    {
        if (gen == 0)
            return backupGen == -2;
        return backupGen == (gen == 1 ? kPackages : gen - 1) || (gen == 1 && backupGen == 0);
    }
};

// A kill right before each call that changes the folder or makes it durable, of one import each:
// every moment between the renames of the pair and the backups is a crash state of its own.
TEST_F(ImportCrash, AKillBeforeAnyFileCallOfAnImportLeavesOneWholePair)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is installed by scripts/install-deps.sh";
    int held = 0, runs = 0, kills = 0;
    for (const char *call : {"rename", "link", "unlink", "fsync"}) {
        for (int n = 1;; ++n) {
            const int gen = nextGeneration(held);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // LeakSanitizer stops the world through ptrace, which a process that strace already
            // traces refuses: in the sanitizer build its check would fail every import at exit.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            const QString asan = QStringLiteral("ASAN_OPTIONS");
            if (env.contains(asan))
                env.insert(asan, env.value(asan) + QStringLiteral(":detect_leaks=0"));
            child.setProcessEnvironment(env);
            child.start(strace,
                {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                    QStringLiteral("inject=%1:signal=KILL:when=%2").arg(QLatin1String(call)).arg(n),
                    QString::fromUtf8(SYNC_LOOP_PATH), QStringLiteral("--once"), tmp.path(), package(gen)});
            ASSERT_TRUE(child.waitForFinished(60000));
            ++runs;
            const bool completed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
            // strace ends itself with the signal that killed the import; any other end is a failure
            // of the import itself, and the next crash point would never be reached.
            ASSERT_TRUE(completed || child.exitStatus() == QProcess::CrashExit)
                << call << " " << n << ": the import ended by itself with " << child.exitCode();
            if (!completed)
                ++kills;
            const Found found = startAndLook();
            ASSERT_EQ(found.unloadable, QString()) << call << " " << n;
            if (completed)
                ASSERT_EQ(found.gen, gen) << call << " " << n;
            else
                ASSERT_TRUE(found.gen == held || found.gen == gen) << call << " " << n << ": gen " << found.gen;
            EXPECT_TRUE(backupsFit(found.gen, found.backupGen))
                << call << " " << n << ": backups of gen " << found.backupGen;
            EXPECT_EQ(found.leftovers, QStringList()) << call << " " << n;
            held = found.gen;
            if (completed)
                break;
        }
    }
    std::printf("import crash points: %d runs, %d killed\n", runs, kills);
    EXPECT_GT(kills, 10);
}

// The soak: the child imports in a loop and is killed at spread-out moments over its imports; every
// start after a kill must find one whole pair, the one of the last import acknowledged or of the
// one in progress, loadable, and the backups of the pair before it. QUILLET_IMPORT_SOAK_KILLS makes
// longer runs.
TEST_F(ImportCrash, KillingAnImportAtAnyMomentLeavesOneWholePair)
{
    bool ok = false;
    const int setting = qEnvironmentVariableIntValue("QUILLET_IMPORT_SOAK_KILLS", &ok);
    const int wantedKills = ok && setting > 0 ? setting : 200;
    auto *rng = QRandomGenerator::global();
    QElapsedTimer clock;
    clock.start();
    int kills = 0, mixed = 0, unloadable = 0, lost = 0, backupsWrong = 0, leftovers = 0, imports = 0;
    int beforeCommit = 0, afterCommit = 0; // where the kills fell: the import under way undone or finished
    int held = 0;
    qint64 importMs = 50; // the time an import takes, learnt as the rounds go
    while (kills < wantedKills) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QString::fromUtf8(SYNC_LOOP_PATH), QStringList {tmp.path()} + packagesFrom(nextGeneration(held)));
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(60000)) << "the child starts";
        QElapsedTimer sinceReady;
        sinceReady.start();
        QThread::usleep(static_cast<unsigned long>(rng->bounded(0, static_cast<int>(2 * importMs * 1000))));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child stopped importing by itself";
        ++kills;
        QList<int> acks;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                acks << line.trimmed().toInt();
        }
        acks.removeFirst(); // "0": started
        imports += static_cast<int>(acks.size());
        importMs = acks.isEmpty() ? std::max(importMs, sinceReady.elapsed())
                                  : std::max<qint64>(5, sinceReady.elapsed() / acks.size());

        const int acknowledged = acks.isEmpty() ? held : acks.last();
        const Found found = startAndLook();
        if (!found.unloadable.isEmpty()) {
            ++unloadable;
            ADD_FAILURE() << "kill " << kills << ": " << found.unloadable.toStdString();
            break;
        }
        if (found.gen < 0) {
            ++mixed;
            ADD_FAILURE() << "kill " << kills << ": a mixed pair";
            break;
        }
        if (found.gen == acknowledged)
            ++beforeCommit;
        else if (found.gen == nextGeneration(acknowledged))
            ++afterCommit;
        else
            ++lost;
        if (!backupsFit(found.gen, found.backupGen))
            ++backupsWrong;
        if (!found.leftovers.isEmpty()) {
            ++leftovers;
            ADD_FAILURE() << "kill " << kills << ": " << found.leftovers.join(' ').toStdString();
        }
        held = found.gen;
    }
    std::printf("import kill soak: %d kills, %d mixed pairs, %d unloadable, %d acknowledged imports lost, %d backup "
                "pairs wrong, %d with leftovers; %d left the pair before the import under way, %d its new pair; %d "
                "imports acknowledged; %lld ms an import; %lld ms\n",
        kills, mixed, unloadable, lost, backupsWrong, leftovers, beforeCommit, afterCommit, imports,
        static_cast<long long>(importMs), static_cast<long long>(clock.elapsed()));
    EXPECT_GE(kills, wantedKills);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(unloadable, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(backupsWrong, 0);
    EXPECT_GT(imports, 0) << "the child did import";
}

// The power-loss model (PowerCutModel.h) on an import: at every point of a recorded import the power
// is cut, and every disk that may then be left is written out as the data folder; the program's
// start must find the pair before the import or the package's, whole, with the backups of the pair
// before it, and after the import's last call the package's.
TEST_F(ImportCrash, APowerCutAtAnyPointOfAnImportLeavesOneWholePair)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is installed by scripts/install-deps.sh";
    PowerCut::DiskModel disk(tmp.path());
    QTemporaryDir records;
    const QString log = records.filePath(QStringLiteral("import.trace"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(PowerCut::tracedEnvironment());
    child.start(strace,
        {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-xx"), QStringLiteral("-s"),
            QStringLiteral("16777216"), QStringLiteral("-o"), log, QStringLiteral("-e"), PowerCut::tracedCalls(),
            QString::fromUtf8(SYNC_LOOP_PATH), QStringLiteral("--once"), tmp.path(), package(1)});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << "the recorded import failed";

    // Each disk is written out as the data folder itself, and the program starts on it.
    const PowerCut::Figures f = PowerCut::checkCuts(
        disk, log, tmp.path(),
        [&](const QString &, bool last) -> QString {
            const Found found = startAndLook();
            if (!found.unloadable.isEmpty())
                return QStringLiteral("unloadable: ") + found.unloadable;
            if (last ? found.gen != 1 : found.gen != 0 && found.gen != 1)
                return QStringLiteral("a pair of gen %1").arg(found.gen);
            if (!backupsFit(found.gen, found.backupGen))
                return QStringLiteral("backups of gen %1").arg(found.backupGen);
            if (!found.leftovers.isEmpty())
                return QStringLiteral("left: ") + found.leftovers.join(QLatin1Char(' '));
            return {};
        },
        [](int point, const QString &why, const QString &files) {
            ADD_FAILURE() << "power cut at point " << point << ": " << why.toStdString()
                          << "; disk: " << files.toStdString();
        });
    std::printf("power cuts of the import: %d points, %d disks checked, %d wrong\n", f.points, f.disks, f.wrong);
    EXPECT_GT(f.points, 10) << "the trace was read";
    EXPECT_EQ(f.wrong, 0);
}
