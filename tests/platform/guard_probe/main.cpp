// A stand-in for the program's start: takes the instance guard under its own file name and reports on
// stdout what happened, so tests can watch the guard across real processes. With two arguments the
// guard looks for its folder in the test's places (a temporary folder and a home folder) instead of
// the system's.
//   "ACQUIRED"      this is the only copy; then waits for a show request, prints "SHOW" and ends
//   "NOTIFIED"      another copy runs and confirmed the show request; ends with 0
//   "NOT DELIVERED" another copy runs but did not confirm; ends with 0
//   "NO PRIVATE FOLDER" no folder only this user can enter; ends with 1
#include "InstanceGuard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // guard_probe [TEMP HOME]: the places of a test instead of the system's.
    const QStringList args = app.arguments();
    const InstanceGuard::Places places
        = args.size() == 3 ? InstanceGuard::Places {args.at(1), args.at(2)} : InstanceGuard::Places::system();
    InstanceGuard guard(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), places);
    if (!guard.hasPrivateFolder()) {
        say("NO PRIVATE FOLDER");
        return 1;
    }
    if (!guard.tryAcquire()) {
        say(guard.notifyRunningInstance() ? "NOTIFIED" : "NOT DELIVERED");
        return 0;
    }
    say("ACQUIRED");
    QObject::connect(&guard, &InstanceGuard::showRequested, &app, [&app] {
        say("SHOW");
        app.quit();
    });
    return app.exec();
}
