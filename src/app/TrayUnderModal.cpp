#include "TrayUnderModal.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

TrayUnderModal::TrayUnderModal(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

TrayUnderModal::~TrayUnderModal()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TrayUnderModal::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's X11 tray icon is a top-level widget of its own; Qt names it so.
    if (event->type() == QEvent::WindowBlocked && watched->isWidgetType()
        && watched->objectName() == QLatin1String("QSystemTrayIconSys")) {
        QWindow *icon = static_cast<QWidget *>(watched)->windowHandle();
        QWindow *modal = QGuiApplication::modalWindow();
        if (icon && modal && icon != modal)
            icon->setTransientParent(modal); // Qt then takes the block away again
    }
    return QObject::eventFilter(watched, event);
}
