#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Whether a window has an entry in the desktop's task bar. On X11 that is the EWMH state
// _NET_WM_STATE_SKIP_TASKBAR, which Qt sets for no ordinary window; window managers drop a
// window's states when it is hidden, so the wish is applied again before every showing.
// Elsewhere it does nothing.
class TaskbarEntry : public QObject
{
public:
    explicit TaskbarEntry(QWidget *window);

    void setShown(bool shown);
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(bool mapped);

    QPointer<QWidget> m_window;
    bool m_shown = true;
};
