// What the user waits for around the window rather than in it, at 10,000 and 100,000 entries:
// the program started as a process of its own, "閉じてロック" and the unlocking that follows, and
// "終了" after one change. Wall time, one action per repetition, the median of the repetitions
// (scripts/bench-ratios.py), nothing warmed up first.
//
// The start is timed from the exec of the real program until its event loop answers the request a
// second copy makes to come to the front: the program answers only once its window was shown with
// the tree filled. The program's peak resident memory by then is its counter peak_rss_mb.

#include "BenchWindow.h"
#include "DialogService.h"
#include "InstanceGuard.h"
#include "ProgramContext.h"
#include "UnitController.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"
#include "UnitValidateWakeup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace BenchData;
using namespace BenchWindow;

namespace {

// The peak resident memory of a running process in megabytes, 0 when it cannot be read.
double peakRssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void BM_StartProcess(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const QString folder = programFolder(dataFor(n), QStringLiteral("process-%1").arg(n));
    // A copy of the program in the data's folder, which it takes for its own.
    const QString exe = folder + QStringLiteral("/Quillet3");
    QFile::remove(exe);
    if (!QFile::copy(QString::fromUtf8(QUILLET_EXE_PATH), exe)) {
        state.SkipWithError("the program could not be copied");
        return;
    }
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    double peak = 0;
    for (auto _ : state) {
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The instance guard's place, of this run alone.
        env.insert(QStringLiteral("QUILLET_INSTANCE_DIR"), runtime.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        InstanceGuard secondCopy(QStringLiteral("Quillet3"), InstanceGuard::Places {runtime.path(), runtime.path()});

        QElapsedTimer timer;
        timer.start();
        program.start(exe, QStringList());
        bool answered = false;
        // Until the program listens the request fails at once; once it listens, the answer waits
        // for its event loop.
        while (!answered && program.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
            answered = secondCopy.notifyRunningInstance(60000);
            if (!answered)
                QThread::usleep(500);
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        peak = std::max(peak, peakRssMb(program.processId()));
        program.kill();
        program.waitForFinished(10000);
        if (!answered) {
            state.SkipWithError("the program did not answer");
            return;
        }
    }
    state.counters["peak_rss_mb"] = peak;
}

constexpr const char *startupPassword = "bench-起動";

// The program's controller as it starts, over a copy of the data, with a startup password set.
struct Program
{
    std::unique_ptr<TDataModuleQuillet3> store;
    std::unique_ptr<TFormController> controller;
    TFormQuillet3 *form = nullptr;

    explicit Program(int entryCount)
    {
        // The main window exists once per process: the shared windows go first.
        closeSharedWindows();
        DialogService::script().setScripted(true);
        DialogService::script().clear();
        ProgramContext::current().appFolder
            = programFolder(dataFor(entryCount), QStringLiteral("program-%1").arg(entryCount));
        ProgramContext::current().trayAvailable = true;
        store = std::make_unique<TDataModuleQuillet3>();
        controller = std::make_unique<TFormController>(store.get());
        form = controller->MainForm();
        store->pWakeupPass = store->pEncryptStr(QString::fromUtf8(startupPassword));
        settle(form);
    }

    bool shown() const { return form && form->isVisible() && form->TreeView1->topLevelItemCount() > 0; }
};

// "閉じてロック" on the shown window, then the show request from the tray answered with the
// startup password: the prompt, then the window shown again.
void timeLockAndUnlock(benchmark::State &state, bool timeUnlock)
{
    Program program(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const double lock = stall(program.form, [&] { program.form->ActionHideWithLock->trigger(); });
        if (program.controller->Validated() || program.form->isVisible()) {
            state.SkipWithError("the window was not locked");
            return;
        }
        // Answered as soon as the prompt is the active window, as a user types at once.
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            TFormValidateWakeup *prompt = TFormValidateWakeup::Instance();
            if (!prompt || !prompt->isVisible() || !prompt->isActiveWindow())
                return;
            answer.stop();
            prompt->edPassword->setText(QString::fromUtf8(startupPassword));
            prompt->BtnOK->click();
        });
        answer.start();
        const double unlock = stall(program.form, [&] { program.controller->ActionShowAppExecute(); });
        if (!program.controller->Validated() || !program.shown()) {
            state.SkipWithError("the window was not unlocked");
            return;
        }
        state.SetIterationTime(timeUnlock ? unlock : lock);
    }
}

void BM_LockWindow(benchmark::State &state)
{
    timeLockAndUnlock(state, false);
}

void BM_UnlockWindow(benchmark::State &state)
{
    timeLockAndUnlock(state, true);
}

// "終了" after one title edit: the data and the settings saved, then the program's windows and
// tables freed, as the program does before it exits.
void BM_QuitAfterChange(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto program = std::make_unique<Program>(n);
        QTreeWidgetItem *group = program->form->TreeView1->topLevelItem(20);
        QTreeWidgetItem *entry = group->child(group->childCount() / 2);
        program->form->TreeView1->setCurrentItem(entry);
        QString title = QStringLiteral("終了前の変更");
        program->form->TreeView1Edited(entry, title);
        entry->setText(0, title);
        settle(program->form);
        bool ended = false;
        QObject::connect(program->controller.get(), &TFormController::ended, [&] { ended = true; });

        // The save runs off the GUI thread: the figure is the longest the event loop was held,
        // the freeing after the end included; the whole time is the counter wall_ms.
        double wall = 0;
        const double held = longestStall(
            program->form, [&] { program->controller->ActionTerminateExecute(); }, &wall);
        const bool saved = !program->store->GetModifyFlag(0);
        QElapsedTimer freeing;
        freeing.start();
        program.reset();
        const double freed = static_cast<double>(freeing.nsecsElapsed()) / 1e9;
        state.SetIterationTime(std::max(held, freed));
        state.counters["wall_ms"] = (wall + freed) * 1e3;
        if (!ended || !saved) {
            state.SkipWithError("the program did not end with its data saved");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_StartProcess)->Apply(userPath);
BENCHMARK(BM_LockWindow)->Apply(userPath);
BENCHMARK(BM_UnlockWindow)->Apply(userPath);
BENCHMARK(BM_QuitAfterChange)->Apply(userPath);
