// The program as a whole: the controller's close query, the single-instance guard across real
// processes, and data that survives the program being killed while it saves.

#include "DialogService.h"
#include "GenerationPair.h"
#include "ScriptedServices.h"
#include "QuilletError.h"
#include "TempDir.h"
#include "UnitController.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

// A group with the given number of entries, each with its list items, all titled "gen 0".
void writeGenerationData(const QString &folder, int entries, int itemsPerEntry)
{
    writeGenerationPair(folder + QLatin1Char('/'), 0, entries, itemsPerEntry);
}

// A data file with a group, two entries and two items per entry.
void writeSmallData(const QString &folder)
{
    writeGenerationData(folder, 2, 2);
}

// The distinct values of a text field over every row of a loaded table, filtered or not.
QSet<QString> valuesOf(TClientDataSet *table, TField *field)
{
    // The filter stays off after the return; callers get the table back unfiltered.
    table->SetFiltered(false);
    QSet<QString> values;
    for (int i = 0; i < table->RecordCount(); ++i) {
        // A null value adds nothing here, whereas valuesIn() has no such test and turns it into an
        // empty string in the set.
        if (!table->FieldValueAt(i, field).isNull())
            values.insert(table->FieldValueAt(i, field).toString());
    }
    return values;
}

// The set of distinct values of a text field over all rows of a table file.
QSet<QString> valuesIn(TClientDataSet *table, TField *field, const QString &file)
{
    // What the load throws goes on to the caller; the kill soak catches QuilletError from here and
    // counts the backup pair as wrong.
    table->LoadFromFile(file);
    table->SetFiltered(false);
    QSet<QString> values;
    for (int i = 0; i < table->RecordCount(); ++i)
        values.insert(table->FieldValueAt(i, field).toString());
    return values;
}

} // namespace

class Controller : public TempDirTest
{
protected:
    void SetUp() override
    {
        context.appFolder = tmp.path();
        writeSmallData(tmp.path());
    }

    ScriptedServices scripted;
    ProgramContext context;
};

TEST_F(Controller, TheCloseQuerySavesDataThenSettingsOnlyInCloseMode)
{
    TDataModuleQuillet3 store;
    TFormController controller(&store);
    TFormQuillet3 *form = controller.MainForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible()) << "the start shows the main window";
    QStringList order;
    // Recording the triggered signals shows the order in which the saves are asked for; the file
    // checks further down show that they took effect. The lambdas hold the list by reference, so
    // it has to outlive the form, which is deleted at the end of the test.
    QObject::connect(form->ActionCheckpoint, &QAction::triggered, [&] { order << "data"; });
    QObject::connect(form->ActionSaveBaseSettings, &QAction::triggered, [&] { order << "settings"; });

    EXPECT_FALSE(controller.FormCloseQuery()) << "outside close mode the controller refuses to close";
    EXPECT_TRUE(order.isEmpty());

    // The new title gives the save a change to write and the test a value to look for on disk.
    store.ClientDataSet1->Edit();
    store.ClientDataSet1TITLE->SetAsString(QStringLiteral("renamed"));
    store.ClientDataSet1->Post();
    controller.ActionTerminateExecute();
    EXPECT_EQ(order, (QStringList { "data", "settings" }));
    EXPECT_TRUE(QFileInfo::exists(path("Quillet3.usi")));
    // A second data module reads the file back, so the check cannot be met by the rows still in
    // the first one's memory.
    TDataModuleQuillet3 reread;
    EXPECT_TRUE(valuesIn(reread.ClientDataSet1, reread.ClientDataSet1TITLE, path("Quillet3.cds"))
                    .contains(QStringLiteral("renamed")));
    // The test deletes the form itself, while the controller and the store it works with still
    // exist.
    delete form;
}

TEST_F(Controller, AFailedSaveAtExitAsksBeforeTheProgramEnds)
{
    TDataModuleQuillet3 store;
    TFormController controller(&store);
    TFormQuillet3 *form = controller.MainForm();
    store.ClientDataSet1->Edit();
    store.ClientDataSet1TITLE->SetAsString(QStringLiteral("unsaved"));
    store.ClientDataSet1->Post();
    // A directory now stands where the file should go, so opening that name for writing fails. The
    // entry inside keeps a plain removal of the directory from clearing the way.
    QDir().mkpath(path("Quillet3Temp.cds/blocker")); // the temporary file cannot be written

    // Answers are used in the order they are queued, so this order has to match that of the
    // dialogs.
    DialogService::script().queueAnswer(mrOk);  // the save error
    DialogService::script().queueAnswer(mrNo);  // "end without saving?"
    controller.ActionTerminateExecute();
    EXPECT_FALSE(controller.CloseMode()) << "the program goes on";
    EXPECT_TRUE(store.GetModifyFlag(1)) << "with its changes";
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3.usi"))) << "and nothing else written";

    // With the directory gone the same command can save. No answer is queued for this second try,
    // since no question is due.
    QDir(path("Quillet3Temp.cds")).removeRecursively();
    controller.ActionTerminateExecute();
    EXPECT_FALSE(store.GetModifyFlag(0));
    delete form;
}

// ---------------------------------------------------------------- real processes

class Program : public TempDirTest
{
protected:
    void SetUp() override
    {
        // The instance mark is a socket below the runtime directory. A directory of its own for
        // each test keeps a copy running in the user's session, or one from another test, from
        // making a first start look like a second.
        runtime.reset(new QTemporaryDir);
        exe = installCopy(QStringLiteral("Quillet3"));
        writeSmallData(tmp.path());
    }
    void TearDown() override
    {
        // Tests leave their processes to this loop, which also runs after an ASSERT has cut a test
        // short. Waiting after the kill makes sure that the children are gone before their folders
        // are removed.
        for (QProcess *p : std::as_const(running)) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
    }

    // A copy of the program in the test's folder, so that it keeps its files there.
    QString installCopy(const QString &name)
    {
        const QString target = path(name);
        // QFile::copy() refuses to overwrite an existing file.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(QUILLET_EXE_PATH), target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return target;
    }

    QProcess *launch(const QString &program, const QStringList &arguments = {})
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
        // The instance guard's place, of this test alone.
        env.insert(QStringLiteral("QUILLET_INSTANCE_DIR"), runtime->path());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        running.append(p);
        return p;
    }

    // True when the process is still running after the program had time to start.
    static bool staysRunning(QProcess *p) { return !p->waitForFinished(2500); }

    std::unique_ptr<QTemporaryDir> runtime;
    QString exe;
    QList<QProcess *> running;
};

TEST_F(Program, ASecondStartEndsAtOnceWithExitCodeZero)
{
    QProcess *first = launch(exe);
    // Besides checking the first copy, the 2.5 seconds spent here give it time to set its mark
    // before the others start.
    ASSERT_TRUE(staysRunning(first));

    struct Case
    {
        const char *name;
        QStringList arguments;
        bool runsBeside;
    };
    const QList<Case> cases {
        { "plain second start", {}, false },
        { "-A is not -a", { "-A" }, false },
        { "-a only counts as the first argument", { "x", "-a" }, false },
        { "-a after an option of Qt's own is not the first argument typed", { "-style", "fusion", "-a" }, false },
        { "-a runs beside the first copy", { "-a" }, true },
    };
    for (const Case &c : cases) {
        QProcess *second = launch(exe, c.arguments);
        if (c.runsBeside) {
            EXPECT_TRUE(staysRunning(second)) << c.name;
        } else {
            // An exit code means something only once the process has ended, so a failed wait stops
            // the test.
            ASSERT_TRUE(second->waitForFinished(10000)) << c.name;
            EXPECT_EQ(second->exitStatus(), QProcess::NormalExit) << c.name;
            EXPECT_EQ(second->exitCode(), 0) << c.name;
        }
    }
    // The later starts must not have ended the copy that holds the mark.
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(Program, ACopyStartedWithDashAHoldsNoGuard)
{
    QProcess *free = launch(exe, { "-a" });
    ASSERT_TRUE(staysRunning(free));
    // Had the -a copy set the mark, this start would end at once, like the plain second start in
    // the test above.
    QProcess *normal = launch(exe);
    EXPECT_TRUE(staysRunning(normal)) << "the -a copy set no mark";
}

TEST_F(Program, CopiesUnderOtherNamesRunSideBySide)
{
    const QString other = installCopy(QStringLiteral("Quillet3-other"));
    QProcess *first = launch(exe);
    ASSERT_TRUE(staysRunning(first));
    // Both copies share one folder and one runtime directory, so only the file name can keep their
    // marks apart.
    QProcess *second = launch(other);
    EXPECT_TRUE(staysRunning(second));
}

TEST_F(Program, AStartAfterTheFirstCopyWasKilledIsAFirstStart)
{
    QProcess *first = launch(exe);
    ASSERT_TRUE(staysRunning(first));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    // SIGKILL gives the copy no chance to tidy up, so whatever it left in the runtime directory is
    // still there for the next start. The wait makes sure that the old process is really gone by
    // then.
    first->waitForFinished(5000);
    QProcess *next = launch(exe);
    EXPECT_TRUE(staysRunning(next));
}

// Clear passwords live in the program's memory: it writes no core file, and what it creates is the
// user's alone.
TEST_F(Program, TheRunningProgramWritesNoCoreFileAndCreatesPrivateFiles)
{
    QProcess *p = launch(exe);
    ASSERT_TRUE(staysRunning(p));
    // The kernel reports the live process's own values here, so the test sees what is in force and
    // not what was asked for.
    const QString proc = QStringLiteral("/proc/%1/").arg(p->processId());
    QFile limits(proc + QStringLiteral("limits"));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    // value(0) gives an empty string when no line matches, which then fails the comparison below.
    const QString coreLine = QString::fromLatin1(limits.readAll()).split(QLatin1Char('\n')).filter(QStringLiteral("Max core file size")).value(0);
    // The two zeros are the soft and the hard limit; with the hard one at 0, an unprivileged
    // process cannot raise the soft one again. simplified() folds the column padding into single
    // spaces.
    EXPECT_EQ(coreLine.simplified(), QStringLiteral("Max core file size 0 0 bytes"));
    QFile status(proc + QStringLiteral("status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    // This mask removes all group and other bits: a file asked for with mode 0666 is created as
    // 0600.
    EXPECT_TRUE(status.readAll().contains("Umask:\t0077"));
}

// The kill soak: a child saves in a loop (both tables changed each time) and is killed at random
// moments; after every kill the program's own start must find one whole save in the data file and
// the list file, no older than the last save the child acknowledged, and a backup pair of the save
// before. Counts go to the test's output. QUILLET_SOAK_KILLS, QUILLET_SOAK_ENTRIES and
// QUILLET_SOAK_SECONDS make longer runs; the default stays well inside a minute.
TEST_F(Program, KillingTheProgramWhileItSavesAlwaysLeavesOneWholeSave)
{
    const auto setting = [](const char *name, int fallback) {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        return ok && value > 0 ? value : fallback;
    };
    const int wantedKills = setting("QUILLET_SOAK_KILLS", 40);
    const int entries = setting("QUILLET_SOAK_ENTRIES", 100);
    const qint64 budgetMs = 1000LL * setting("QUILLET_SOAK_SECONDS", 40);
    writeGenerationData(tmp.path(), entries, 3);

    auto *rng = QRandomGenerator::global();
    QElapsedTimer clock;
    clock.start();
    int kills = 0, unloadable = 0, mixed = 0, lost = 0, backupsWrong = 0;
    int lastAck = 0;
    qint64 saveMs = 50; // the time a save takes, learnt as the rounds go
    while (kills < wantedKills && (kills < 5 || clock.elapsed() < budgetMs)) {
        QProcess loop;
        loop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        loop.start(QString::fromUtf8(SAVE_LOOP_PATH), { tmp.path() });
        ASSERT_TRUE(loop.waitForStarted(10000));
        ASSERT_TRUE(loop.waitForReadyRead(60000)) << "the loop saves at least once";
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QThread::usleep(static_cast<unsigned long>(rng->bounded(0, static_cast<int>(3 * saveMs * 1000))));
        ::kill(static_cast<pid_t>(loop.processId()), SIGKILL);
        loop.waitForFinished(10000);
        ++kills;
        int acks = 0;
        for (const QByteArray &line : loop.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                lastAck = std::max(lastAck, line.trimmed().toInt());
                ++acks;
            }
        }
        if (acks > 1)
            saveMs = std::max<qint64>(10, sinceFirst.elapsed() / (acks - 1));

        // The program's own start: it finishes or undoes the save that was cut short.
        DialogService::script().clear();
        int gen = -1;
        {
            ProgramContext context;
            context.appFolder = tmp.path();
            TDataModuleQuillet3 store;
            TFormQuillet3 form(&store);
            form.InitializeForm();
            if (!DialogService::script().dialogs().isEmpty()) {
                ++unloadable;
                ADD_FAILURE() << "kill " << kills << ": " << DialogService::script().dialogs().first().text.toStdString();
                break;
            }
            const QSet<QString> titles = valuesOf(store.ClientDataSet1, store.ClientDataSet1TITLE);
            const QSet<QString> names = valuesOf(store.ClientDataSet2, store.ClientDataSet2ITEMNAME);
            if (titles.size() != 1 || titles != names)
                ++mixed;
            else
                gen = titles.begin()->section(QLatin1Char(' '), 1).toInt();
            EXPECT_EQ(store.ClientDataSet1->RecordCount(), entries + 1) << "kill " << kills;
        }
        if (gen >= 0 && gen < lastAck)
            ++lost;
        if (gen > 0) {
            TDataModuleQuillet3 backups;
            const QString expected = QStringLiteral("gen %1").arg(gen - 1);
            try {
                const QSet<QString> titles = valuesIn(backups.ClientDataSet1, backups.ClientDataSet1TITLE, path("Quillet3.cds.bak"));
                const QSet<QString> names = valuesIn(backups.ClientDataSet2, backups.ClientDataSet2ITEMNAME, path("Quillet3List.cds.bak"));
                if (titles != QSet<QString> { expected } || names != QSet<QString> { expected })
                    ++backupsWrong;
            } catch (const QuilletError &) {
                ++backupsWrong;
            }
        }
    }
    std::printf("kill soak: %d kills, %d mixed pairs, %d unloadable, %d acknowledged saves lost, %d backup pairs "
                "wrong; last acknowledged save %d; %d entries, %d list items; %lld ms\n",
                kills, mixed, unloadable, lost, backupsWrong, lastAck, entries, entries * 3,
                static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(unloadable, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(backupsWrong, 0);
    EXPECT_GT(lastAck, 0) << "the loop did save";
}
