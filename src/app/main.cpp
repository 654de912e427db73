#include "ProcessPrivacy.h"
#include "QuilletApplication.h"
#include "ReplacingFileWriter.h"
#include "StdSysCtl.h"
#include "UnitController.h"
#include "UnitDataModuleQuillet3.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // The tables are read on a thread of their own while the GUI thread waits: in an arena of
    // that thread's own every row's memory would come from fresh mappings, grown a piece at a
    // time (70 ms more at the start with 100,000 entries). One arena for all threads.
    mallopt(M_ARENA_MAX, 1);
#endif
    ProcessPrivacy::apply();
    QuilletApplication app(argc, argv);
    QuilletApplication::setApplicationName(QStringLiteral("Quillet v.3.7"));
    if (!IsFirstInstance(app))
        return 0;
    QuilletApplication::setQuitOnLastWindowClosed(false);
    // What a copy killed while it wrote its settings left beside them.
    ReplacingFileWriter::removeLeftovers(QCoreApplication::applicationDirPath() + QStringLiteral("/Quillet3.usi"));
    int exitCode = 0;
    try {
        TDataModuleQuillet3 DataModuleQuillet3;
        TFormController FormController(&DataModuleQuillet3);
        // exit, not quit: quitting first asks every window to close, and the main window only hides.
        QObject::connect(&FormController, &TFormController::ended, &app, [] { QCoreApplication::exit(0); });
        // The end may have come already while the start-up prompt was open (SIGTERM, the session's end).
        if (!FormController.Closed())
            exitCode = app.exec();
    } catch (...) {
        // An error outside the event loop (while the windows are built) is reported like any
        // other; without its windows the program cannot go on.
        QuilletApplication::HandleException();
        exitCode = 1;
    }
    ClearInstanceMarker(app);
    return exitCode;
}
