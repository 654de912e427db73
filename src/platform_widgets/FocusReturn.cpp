#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// A window of the program that takes part: real windows and dialogs on the screen.
bool takesPart(const QWidget *w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowFlags flags = w->windowFlags();
    if (flags & Qt::X11BypassWindowManagerHint) // the tray icon's window, tool tips, menus
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

} // namespace

FocusReturn::FocusReturn(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

FocusReturn::~FocusReturn()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (takesPart(w)) {
            if (type == QEvent::Show)
                shown(w);
            else
                hidden(w);
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusReturn::shown(QWidget *window)
{
    ++m_showings;
    QWidget *origin = QApplication::activeWindow();
    if (!origin || origin == window)
        origin = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (origin && origin != window)
        m_origins.insert(window, origin);
    else
        m_origins.remove(window);
}

void FocusReturn::hidden(QWidget *window)
{
    const QPointer<QWidget> origin = m_origins.take(window);
    // Only a window that had the focus (or left it nowhere) hands it back.
    const QWidget *active = QApplication::activeWindow();
    if (!origin || (active && active != window))
        return;
    const quint64 showings = m_showings;
    QTimer::singleShot(0, this, [this, origin, showings] { giveBack(origin, showings); });
}

void FocusReturn::giveBack(const QPointer<QWidget> &origin, quint64 showings)
{
    if (!origin || showings != m_showings)
        return;
    // A window that was docked meanwhile (the list window) is now part of another one.
    QWidget *target = origin->window();
    if (!target->isVisible() || target->isMinimized())
        return;
    // Qt may still name the closed window as the active one (a docked one is no window any more).
    const QWidget *active = QApplication::activeWindow();
    if (active && active != target && active->isWindow() && active->isVisible())
        return; // the user is elsewhere now
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != target)
        return;
    target->activateWindow();
}
