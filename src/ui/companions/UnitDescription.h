#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QToolBar;
class QToolButton;
class TDBMemo;
class TFormQuillet3;

// The description of the current entry in a window of its own, larger than the main window's
// description tab. Both memos edit the same field of the same row. One window for the run, owned
// by the main window; closing only hides it, after posting what was typed.
class TFormDescription : public QWidget
{
    Q_OBJECT

public:
    // Shows the window; the first call creates it over _Owner, later ones show it where it was.
    static void Execute(TFormQuillet3 *_Owner);
    static TFormDescription *Instance();

    QToolBar *ToolBar1 = nullptr;
    QToolButton *BtnExit = nullptr;
    QToolButton *BtnHomePos = nullptr;
    TDBMemo *DBMemo1 = nullptr;

    QAction *ActionClose = nullptr;
    QAction *ActionHomePos = nullptr;

    // --- handlers
    void ActionCloseExecute();
    void ActionHomePosExecute();
    void DBMemo1MouseUp();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TFormDescription(TFormQuillet3 *owner);

    QPointer<TFormQuillet3> rOwner;

    static QPointer<TFormDescription> s_instance;
};
