#include "QuilletIcon.h"

// Outside any namespace, as Q_INIT_RESOURCE requires. The resources live in a static library:
// nothing else would pull them into the program.
static void initQuilletResources()
{
    Q_INIT_RESOURCE(quillet);
}

QIcon QuilletIcon()
{
    initQuilletResources();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillet-%1.png").arg(size), QSize(size, size));
    return icon;
}
