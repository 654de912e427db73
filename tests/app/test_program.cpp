// The program as a whole: the controller's close query, the single-instance guard across real
// processes, and data that survives the program being killed while it saves.

#include "DialogService.h"
#include "QuilletError.h"
#include "TempDir.h"
#include "UnitController.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {

// A data file with a group, two entries and two items per entry.
void writeSmallData(const QString &folder)
{
    TDataModuleQuillet3 dm;
    dm.ClientDataSet2->CreateDataSet();
    dm.ClientDataSet1->CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        dm.ClientDataSet1->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(i);
        dm.ClientDataSet1LEV->SetAsInteger(i == 1 ? 0 : 1);
        dm.ClientDataSet1ABSIDX->SetAsInteger(i - 1);
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(i > 1);
        dm.ClientDataSet1TITLE->SetAsString(QStringLiteral("gen 0"));
        dm.ClientDataSet1->Post();
        for (int s = 1; i > 1 && s <= 2; ++s) {
            dm.ClientDataSet2->Insert();
            dm.ClientDataSet2RECID->SetAsInteger(i * 10 + s);
            dm.ClientDataSet2REFRECID->SetAsInteger(i);
            dm.ClientDataSet2SEQNO->SetAsInteger(s);
            dm.ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("gen 0"));
            dm.ClientDataSet2->Post();
        }
    }
    dm.ClientDataSet2->SaveToFile(folder + QStringLiteral("/Quillet3List.cds"));
    dm.ClientDataSet1->SaveToFile(folder + QStringLiteral("/Quillet3.cds"));
}

// The set of distinct values of a text field over all rows of a table file.
QSet<QString> valuesIn(TClientDataSet *table, TField *field, const QString &file)
{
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
        TFormQuillet3::SetAppPathOverride(tmp.path());
        DialogService::script().setScripted(true);
        DialogService::script().clear();
        writeSmallData(tmp.path());
    }
    void TearDown() override
    {
        DialogService::script().clear();
        TFormQuillet3::SetAppPathOverride(QString());
    }
};

TEST_F(Controller, TheCloseQuerySavesDataThenSettingsOnlyInCloseMode)
{
    TDataModuleQuillet3 store;
    TFormController controller(&store);
    TFormQuillet3 *form = controller.MainForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible()) << "the start shows the main window";
    QStringList order;
    QObject::connect(form->ActionCheckpoint, &QAction::triggered, [&] { order << "data"; });
    QObject::connect(form->ActionSaveBaseSettings, &QAction::triggered, [&] { order << "settings"; });

    EXPECT_FALSE(controller.FormCloseQuery()) << "outside close mode the controller refuses to close";
    EXPECT_TRUE(order.isEmpty());

    store.ClientDataSet1->Edit();
    store.ClientDataSet1TITLE->SetAsString(QStringLiteral("renamed"));
    store.ClientDataSet1->Post();
    controller.ActionTerminateExecute();
    EXPECT_EQ(order, (QStringList { "data", "settings" }));
    EXPECT_TRUE(QFileInfo::exists(path("Quillet3.usi")));
    TDataModuleQuillet3 reread;
    EXPECT_TRUE(valuesIn(reread.ClientDataSet1, reread.ClientDataSet1TITLE, path("Quillet3.cds"))
                    .contains(QStringLiteral("renamed")));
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
    QDir().mkpath(path("Quillet3Temp.cds/blocker")); // the temporary file cannot be written

    DialogService::script().queueAnswer(mrOk);  // the save error
    DialogService::script().queueAnswer(mrNo);  // "end without saving?"
    controller.ActionTerminateExecute();
    EXPECT_FALSE(controller.CloseMode()) << "the program goes on";
    EXPECT_TRUE(store.GetModifyFlag(1)) << "with its changes";
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3.usi"))) << "and nothing else written";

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
        runtime.reset(new QTemporaryDir);
        exe = installCopy(QStringLiteral("Quillet3"));
        writeSmallData(tmp.path());
    }
    void TearDown() override
    {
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
        { "-a runs beside the first copy", { "-a" }, true },
    };
    for (const Case &c : cases) {
        QProcess *second = launch(exe, c.arguments);
        if (c.runsBeside) {
            EXPECT_TRUE(staysRunning(second)) << c.name;
        } else {
            ASSERT_TRUE(second->waitForFinished(10000)) << c.name;
            EXPECT_EQ(second->exitStatus(), QProcess::NormalExit) << c.name;
            EXPECT_EQ(second->exitCode(), 0) << c.name;
        }
    }
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(Program, ACopyStartedWithDashAHoldsNoGuard)
{
    QProcess *free = launch(exe, { "-a" });
    ASSERT_TRUE(staysRunning(free));
    QProcess *normal = launch(exe);
    EXPECT_TRUE(staysRunning(normal)) << "the -a copy set no mark";
}

TEST_F(Program, CopiesUnderOtherNamesRunSideBySide)
{
    const QString other = installCopy(QStringLiteral("Quillet3-other"));
    QProcess *first = launch(exe);
    ASSERT_TRUE(staysRunning(first));
    QProcess *second = launch(other);
    EXPECT_TRUE(staysRunning(second));
}

TEST_F(Program, AStartAfterTheFirstCopyWasKilledIsAFirstStart)
{
    QProcess *first = launch(exe);
    ASSERT_TRUE(staysRunning(first));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished(5000);
    QProcess *next = launch(exe);
    EXPECT_TRUE(staysRunning(next));
}

TEST_F(Program, KillingTheProgramWhileItSavesNeverLeavesAHalfWrittenFile)
{
    auto *rng = QRandomGenerator::global();
    int kills = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess loop;
        loop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        loop.start(QString::fromUtf8(SAVE_LOOP_PATH), { tmp.path() });
        ASSERT_TRUE(loop.waitForStarted(10000));
        ASSERT_TRUE(loop.waitForReadyRead(20000)) << "the loop saves at least once";
        QThread::usleep(static_cast<unsigned long>(rng->bounded(0, 150000)));
        ::kill(static_cast<pid_t>(loop.processId()), SIGKILL);
        loop.waitForFinished(5000);
        ++kills;

        TDataModuleQuillet3 dm;
        QSet<QString> titles;
        QSet<QString> names;
        try {
            names = valuesIn(dm.ClientDataSet2, dm.ClientDataSet2ITEMNAME, path("Quillet3List.cds"));
            titles = valuesIn(dm.ClientDataSet1, dm.ClientDataSet1TITLE, path("Quillet3.cds"));
        } catch (const QuilletError &e) {
            FAIL() << "round " << round << ": " << e.what();
        }
        EXPECT_EQ(titles.size(), 1) << "round " << round << ": one generation per file";
        EXPECT_EQ(names.size(), 1) << "round " << round;
        EXPECT_EQ(dm.ClientDataSet1->RecordCount(), 3) << "round " << round;
    }
    EXPECT_EQ(kills, 25);
}
