#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard focus back to the window that another window of the program came from, once
// that other window closes: the main window after a message box, the about box, the description
// window or the floating list window, each on the control that had the focus before.
//
// Window managers choose by their own rules who gets the focus of a window that closes. openbox
// gives it to no window marked skip-taskbar (its focus fallback), and a main window that lives in
// the tray is marked so: the keyboard would be dead until the next click. So the window that was
// active when a window of the program appeared is remembered (without one, its parent's window),
// and when that window is hidden while it has the focus, the remembered one is activated again
// (on X11 a _NET_ACTIVE_WINDOW request); Qt then hands the focus to that window's last focus widget.
//
// The return happens once control is back in the event loop, and not at all when, by then, the
// user has gone to another window, another window of the program has appeared, the window to
// return to is hidden or minimised, or a modal window other than it is still open.
// Windows that never show on the screen (scripted message boxes), pop-ups and the tray icon's
// own window are left alone.
class FocusReturn : public QObject
{
public:
    explicit FocusReturn(QObject *parent = nullptr);
    ~FocusReturn() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void shown(QWidget *window);
    void hidden(QWidget *window);
    void giveBack(const QPointer<QWidget> &origin, quint64 showings);

    QHash<const QWidget *, QPointer<QWidget>> m_origins;
    quint64 m_showings = 0; // windows shown so far; a return is dropped when another one appeared
};
