#include "QuilletApplication.h"
#include "StdSysCtl.h"
#include "UnitController.h"
#include "UnitDataModuleQuillet3.h"

int main(int argc, char *argv[])
{
    QuilletApplication app(argc, argv);
    QuilletApplication::setApplicationName(QStringLiteral("Quillet v.3.7"));
    if (!IsFirstInstance(app))
        return 0;
    QuilletApplication::setQuitOnLastWindowClosed(false);
    int exitCode = 0;
    {
        TDataModuleQuillet3 DataModuleQuillet3;
        TFormController FormController(&DataModuleQuillet3);
        exitCode = app.exec();
    }
    ClearInstanceMarker(app);
    return exitCode;
}
