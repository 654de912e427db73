#pragma once

#include <QString>

#include <functional>

// Runs a piece of work on a thread of its own while this thread's event loop goes on, and returns
// once the work has ended, raising here what it raised:
//
//     Read read;
//     WorkOffThread::run([&] { read = readTables(list, data); }); // the windows keep painting
//     adopt(read);
//
// Meanwhile the program's windows paint and answer the window manager, but what the user types or
// clicks waits in the window system's queue until the work has ended (a press is never delivered
// without its release), and so does what comes through a socket (a second copy's request to come
// to the front); a request to close a window is refused, and after 100 ms a busy cursor shows. What must not run meanwhile (a save, a second load, the end of the program, a lock) asks
// busy() and waits with whenIdle(), or is refused.
//
// The work must touch nothing that this thread may use before the work has ended: objects of its
// own and files.
class WorkOffThread
{
public:
    static void run(const std::function<void()> &work);
    static bool busy();
    // What the user is told when an action is refused because work runs.
    static QString busyText();
    // Runs the action now; while work runs, once it has ended, from the event loop.
    static void whenIdle(std::function<void()> action);
};
