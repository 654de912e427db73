/*
 * Shows the REMARKS field of the current record in a separate window with its own memo, bound to
 * the store's data source. Execute creates the single window on first use and afterwards brings
 * the same one back. Closing posts the pending edits and hides the window, and it closes by itself
 * when another window of the program becomes active. While the copy mode action is checked,
 * releasing the mouse in the memo copies the selected text.
 */
#include "UnitDescription.h"

#include "FormPlacement.h"
#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "QuilletApplication.h"
#include "TDBMemo.h"
#include "UnitDataModuleQuillet3.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// CustomizeWindowHint turns off the default title bar hints, so the window gets just the ones
// listed here.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint;

} // namespace

// Once the window exists, its own owner and store are used and the arguments are ignored. If the
// typed text cannot be taken over into the record, the error is reported and the window is not
// shown.
void TFormDescription::Execute(QWidget *_Owner, TDataModuleQuillet3 *_Store, QAction *_CopyMode)
{
    // The window opens with what was typed in the description tab, not with the older field.
    TFormDescription *form = Instance();
    const QWidget *owner = form ? form->rOwner.data() : _Owner;
    TDataModuleQuillet3 *store = form ? form->m_store : _Store;
    if (owner && store) {
        try {
            store->ClientDataSet1->UpdateRecord();
        } catch (...) {
            QuilletApplication::HandleException();
            return;
        }
    }
    if (!form) {
        if (!_Owner || !_Store)
            return;
        form = new TFormDescription(_Owner, _Store, _CopyMode);
        // Registered so that Instance() finds it on the next call; without this a second window
        // would be made.
        ProgramContext::current().setSingle(form);
        // Placed over the owner on creation only; a later call shows the window where the user
        // left it.
        SetFormRect(form, GetFormRect(_Owner), _Owner);
    }
    form->show();
    form->raise();
    form->activateWindow();
}

TFormDescription *TFormDescription::Instance()
{
    return ProgramContext::current().single<TFormDescription>();
}

// Needs a store, since the memo is bound to its data source here; Execute checks that first. The
// copy mode action may be null.
TFormDescription::TFormDescription(QWidget *owner, TDataModuleQuillet3 *store, QAction *copyMode)
    : QWidget(owner, kWindowFlags)
    , rOwner(owner)
    , m_store(store)
    , rCopyMode(copyMode)
{
    setObjectName(QStringLiteral("FormDescription"));
    setWindowTitle(QStringLiteral("記述情報"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setMinimumSize(275, 150);

    // The picture index is kept as a property besides the icon made from it.
    const auto make = [this](QAction *&target, const char *name, const QString &hint, int image) {
        target = new QAction(this);
        target->setObjectName(QString::fromLatin1(name));
        target->setToolTip(hint);
        target->setProperty("imageIndex", image);
        target->setIcon(OwnerImage(rOwner, image));
    };
    make(ActionClose, "ActionClose", QStringLiteral("閉じる"), 0);
    make(ActionHomePos, "ActionHomePos", QStringLiteral("ﾎｰﾑﾎﾟｼﾞｼｮﾝ"), 3);
    connect(ActionClose, &QAction::triggered, this, guarded(this, &TFormDescription::ActionCloseExecute));
    connect(ActionHomePos, &QAction::triggered, this, guarded(this, &TFormDescription::ActionHomePosExecute));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(20);
    ToolBar1->setIconSize(QSize(14, 14));
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    // The button takes its icon, tooltip and click from the action, so the actions must be made
    // before the buttons.
    const auto button = [this](const char *name, QAction *action) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        b->setAutoRaise(true);
        b->setFixedSize(29, 20);
        ToolBar1->addWidget(b);
        return b;
    };
    BtnExit = button("BtnExit", ActionClose);
    BtnHomePos = button("BtnHomePos", ActionHomePos);
    column->addWidget(ToolBar1);

    DBMemo1 = new TDBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->SetDataSource(m_store->DataSource1);
    DBMemo1->SetDataField(QStringLiteral("REMARKS"));
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse events in a scroll area arrive at its viewport, so a filter on the memo itself would
    // miss the release.
    DBMemo1->viewport()->installEventFilter(this);
    column->addWidget(DBMemo1, 1);
}

void TFormDescription::ActionCloseExecute()
{
    close();
}

void TFormDescription::ActionHomePosExecute()
{
    if (rOwner)
        SetFormRect(this, GetFormRect(rOwner), rOwner);
}

void TFormDescription::closeEvent(QCloseEvent *event)
{
    // Hidden, not destroyed; what was typed is posted first, list items before the entry.
    try {
        if (rOwner)
            m_store->FlashData(false);
    } catch (...) {
        // An ignored close event keeps the window open, so after a failed post the user still has
        // it in front of them.
        event->ignore();
        QuilletApplication::HandleException();
        return;
    }
    event->accept();
}

// ActivationChange comes both on gaining and on losing the focus; what passes the test is a loss
// while the window is visible.
void TFormDescription::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible())
        return;
    // Another window of the program took over (a switch to another program does not count).
    QTimer::singleShot(0, this, [this] {
        QWidget *now = QApplication::activeWindow();
        if (!isVisible() || isActiveWindow() || !now || QApplication::activeModalWidget())
            return;
        // Goes through the action, so it takes the same path as the close button, including the
        // posting in closeEvent.
        ActionClose->trigger();
    });
}

// Copies nothing when the selection is empty, so a plain click leaves the clipboard alone.
void TFormDescription::DBMemo1MouseUp()
{
    if (!rOwner || !rCopyMode || !rCopyMode->isChecked())
        return;
    if (DBMemo1->textCursor().hasSelection())
        DBMemo1->copy();
}

bool TFormDescription::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBMemo1->viewport() && event->type() == QEvent::MouseButtonRelease)
        DBMemo1MouseUp();
    // The release is passed on, so the memo still handles it after the copy.
    return QWidget::eventFilter(watched, event);
}
