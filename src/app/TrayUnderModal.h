#pragma once

#include <QObject>

// Keeps the tray icon working while one of the program's windows is modal.
//
// On an X11 tray (the XEmbed icon that a tray host such as trayer holds) the icon is a window of
// the program like any other, so an application-modal window blocks it: a click on it reaches no
// one, its menu does not open, and "終了" cannot be reached until the modal window is gone. Qt
// blocks no window that belongs to the modal one, so whenever the icon's window is blocked it is
// made a transient child of the modal window that blocked it. The icon then takes its clicks and
// opens its menu (a pop-up, never blocked) as usual. Elsewhere (a D-Bus tray) nothing is blocked
// and this does nothing.
class TrayUnderModal : public QObject
{
public:
    explicit TrayUnderModal(QObject *parent = nullptr);
    ~TrayUnderModal() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
