#include <QCoreApplication>

#include "UnitDataModuleQuillet3.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillet v.3.7"));
    TDataModuleQuillet3 store;
    return 0;
}
