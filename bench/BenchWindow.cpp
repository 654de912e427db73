/*
 * Opens the real main window on a private copy of the generated files and times how long an action
 * keeps it busy. programFolder makes the copy, Window starts the form on it, and sharedWindow
 * keeps one such window per entry count. Both timing functions end with settle, so the layout and
 * paint an action causes count towards its time.
 */
#include "BenchWindow.h"

#include "DialogService.h"
#include "ProgramContext.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

namespace BenchWindow {

QString programFolder(const BenchData::Data &data, const QString &name)
{
    const QString folder = QFileInfo(BenchData::scratchFile(name + QStringLiteral("/x"))).path();
    QDir().mkpath(folder);
    for (const auto &[from, to] : {std::pair {data.entryFile, QStringLiteral("Quillet3.cds")},
             std::pair {data.listFile, QStringLiteral("Quillet3List.cds")}}) {
        // QFile::copy does not overwrite, so files from an earlier use of the same name have to go
        // first.
        const QString target = folder + QLatin1Char('/') + to;
        QFile::remove(target);
        QFile::remove(target + QStringLiteral(".bak"));
        QFile::copy(from, target);
    }
    return folder;
}

Window::Window(const QString &folder, bool load)
    : store(std::make_unique<TDataModuleQuillet3>())
{
    // Dialogs are scripted and the program folder is set before the form exists, so that its
    // construction and AppPath already run under these settings.
    DialogService::script().setScripted(true);
    DialogService::script().clear();
    ProgramContext::current().appFolder = folder;
    form = std::make_unique<TFormQuillet3>(store.get());
    form->pAppPath = TFormQuillet3::AppPath();
    form->pDatPath = form->pAppPath;
    form->pDatFile = QStringLiteral("Quillet3.cds");
    form->show();
    if (load)
        form->InitializeData();
    // Work left over from the start is finished here and does not count towards the first timed
    // action.
    settle(form.get());
}

// Defined here because the header only declares the store and form types, and unique_ptr needs
// them complete. The form is destroyed before the store it points to, as the reverse of their
// declaration.
Window::~Window() = default;

namespace {

std::map<int, std::unique_ptr<Window>> &sharedWindows()
{
    static std::map<int, std::unique_ptr<Window>> windows;
    return windows;
}

} // namespace

Window &sharedWindow(int entryCount)
{
    auto &slot = sharedWindows()[entryCount];
    if (!slot)
        slot = std::make_unique<Window>(
            programFolder(BenchData::dataFor(entryCount), QStringLiteral("user-%1").arg(entryCount)), true);
    return *slot;
}

// References from sharedWindow are invalid after this; a later call would build a new window.
void closeSharedWindows()
{
    sharedWindows().clear();
}

void settle(QWidget *window)
{
    // Twice: what the first round runs may post or start more (a layout posts its paint).
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // repaint draws at once, whereas update would only post a paint that a timing could miss.
    window->repaint();
}

double stall(QWidget *window, const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    settle(window);
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double longestStall(QWidget *window, const std::function<void()> &action, double *wall)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    const auto turn = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    // Fires whenever the event loop turns (and a millisecond has passed): the gaps between its
    // shots are the times the loop was held.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, turn);
    tick.start();
    action();
    settle(window);
    // Counts the stretch since the last shot, such as the final paint. With turns at 5, 7, 60 and
    // 65 ms the gaps are 5, 2, 53 and 5, and the result is 0.053.
    turn();
    if (wall)
        *wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return static_cast<double>(longest) / 1e9;
}

// With manual time, a case must report each duration through SetIterationTime.
void userPath(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
}

} // namespace BenchWindow
