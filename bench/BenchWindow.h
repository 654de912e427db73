#pragma once

#include "BenchData.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
namespace benchmark::internal {
class Benchmark;
}
class TDataModuleQuillet3;
class TFormQuillet3;

// The real main window over generated data, offscreen, and the measure of what a user waits for.
namespace BenchWindow {

// A program folder holding the data under the program's own file names (copied afresh).
QString programFolder(const BenchData::Data &data, const QString &name);

struct Window
{
    std::unique_ptr<TDataModuleQuillet3> store;
    std::unique_ptr<TFormQuillet3> form;

    // The window as the program starts it, shown; with load false it stands right before its data
    // is loaded (InitializeData is the start's last step).
    Window(const QString &folder, bool load);
    ~Window();
};

// One shown, loaded window per entry count, kept for the process: the user-path cases act on it
// one after the other, as a user does over a session.
Window &sharedWindow(int entryCount);
// Closes the shared windows; before the application object goes.
void closeSharedWindows();

// Lets the window finish what the action left: posted events, timers that are due, the deferred
// layout of the views, and a paint of the whole window.
void settle(QWidget *window);

// Wall time in seconds from the start of the action until the window has settled after it: the
// time the window stays blocked, paint included.
double stall(QWidget *window, const std::function<void()> &action);

// For an action that lets the event loop run while it works (a load off the GUI thread): the
// longest time the loop was held from the start of the action until the window has settled,
// paint included, in seconds. wall, when given, receives the whole time.
double longestStall(QWidget *window, const std::function<void()> &action, double *wall = nullptr);

// The options of a case that times one user action: 10,000 and 100,000 entries, one action per
// repetition timed by the case itself, three repetitions (scripts/bench-ratios.py takes the median).
void userPath(benchmark::internal::Benchmark *b);

} // namespace BenchWindow
