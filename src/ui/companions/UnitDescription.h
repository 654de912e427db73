#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QToolBar;
class QToolButton;
class TDBMemo;
class TDataModuleQuillet3;

// The description of the current entry in a window of its own, larger than the main window's
// description tab. Both memos edit the same field of the same row. One window for the run, owned
// by the main window; closing only hides it, after posting what was typed. A selection in the memo
// is copied while the owner's copy mode (_CopyMode) is checked.
class TFormDescription : public QWidget
{
    Q_OBJECT

public:
    // Shows the window; the first call creates it over _Owner, editing _Store's current entry,
    // later ones show it where it was.
    static void Execute(QWidget *_Owner, TDataModuleQuillet3 *_Store, QAction *_CopyMode);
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
    TFormDescription(QWidget *owner, TDataModuleQuillet3 *store, QAction *copyMode);

    QPointer<QWidget> rOwner;
    TDataModuleQuillet3 *m_store;
    QPointer<QAction> rCopyMode;

};
