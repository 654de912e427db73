// The detail page of the selected entry: the base-info tab's rows (copy buttons, check boxes and
// data-aware edits), the description tab, the navigator that follows the tab, the window menu
// and the tab menu with their enabling, and copy mode in the description memo.

#include "UnitQuillet3.h"

#include "EventHook.h"
#include "GuardedConnect.h"
#include "QuilletApplication.h"
#include "TDBCheckBox.h"
#include "TDBEdit.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"
#include "UnitDataModuleQuillet3.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kEditLeft = 72; // the edits start here and stretch with the window
// The button, a 1-pixel gap and the check box share the 72 pixels before the edits: 54 + 1 leaves
// 17 for the check box.
constexpr int kRowButtonWidth = 54;
constexpr int kRowHeight = 21;
// The narrow width goes with the two buttons of the entry tabs, the wide one with the four of the
// list items tab. A change to either button set needs its width changed too.
constexpr int kNavigatorNarrow = 59;
constexpr int kNavigatorWide = 117;

// Looks through the menu's own actions by object name, not by caption; entries inside submenus are
// not found. Returns null when there is no match, so callers test the result first.
QAction *menuEntry(QMenu *menu, const char *name)
{
    for (QAction *a : menu->actions()) {
        if (a->objectName() == QLatin1String(name))
            return a;
    }
    return nullptr;
}

} // namespace

// Builds the page once and wires it up. The tabs, PageControl1, DBNavigator1, StatusBar1, both
// popup menus, ActionGenPass and m_store are used here without a check, so they must exist before
// the call.
void TFormQuillet3::createDetailPage()
{
    TDataSource *entries = m_store->DataSource1;
    auto *rows = new QVBoxLayout(tsBaseInfo);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);

    // Hands the created widgets back to the caller, which stores them in the window's members. The
    // pointers own nothing: the widgets and layouts belong to their Qt parents.
    struct Row
    {
        QToolButton *button;
        TDBEdit *edit;
        QHBoxLayout *line;
    };
    // Adds one row below the earlier ones, so the order of the calls is the order on the page.
    // Pass null for check when the row has no check box.
    const auto row = [&](const char *buttonName, const QString &caption, const QString &hint, TDBCheckBox *check,
                         const char *editName, const QString &field) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        // A fixed-width block holds the button and check box, so the edits line up even in rows
        // without a check box.
        auto *lead = new QWidget(tsBaseInfo);
        lead->setFixedSize(kEditLeft, kRowHeight);
        auto *button = new QToolButton(lead);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setText(caption);
        button->setToolTip(hint);
        button->setAutoRaise(true); // flat
        // A click leaves the focus in the edit being typed in, so its text may not have reached
        // the record yet; CopyFieldToClipboard calls UpdateRecord for that reason.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(0, 0, kRowButtonWidth, kRowHeight);
        // The check box arrives without a parent and with its data field already set; here it gets
        // its owner, its place and its data source.
        if (check) {
            check->setParent(lead);
            check->setFocusPolicy(Qt::ClickFocus); // not a tab stop
            check->SetDataSource(entries);
            check->setGeometry(kRowButtonWidth + 1, 0, kEditLeft - kRowButtonWidth - 1, kRowHeight);
        }
        auto *edit = new TDBEdit(tsBaseInfo);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->SetDataSource(entries);
        edit->SetDataField(field);
        edit->setInputMethodHints(Qt::ImhLatinOnly); // the input method off: IDs and addresses are typed directly
        edit->setFixedHeight(kRowHeight);
        line->addWidget(lead);
        // Only the edit has a stretch factor, so it takes all the width the window gains.
        line->addWidget(edit, 1);
        rows->addLayout(line);
        return Row {button, edit, line};
    };

    // Created without a parent; the row call below puts each check box into its row, which then
    // owns it.
    DBCheckBoxStayOnTop = new TDBCheckBox;
    DBCheckBoxStayOnTop->setObjectName(QStringLiteral("DBCheckBoxStayOnTop"));
    DBCheckBoxStayOnTop->SetDataField(QStringLiteral("STAYONTOP"));
    DBCheckBoxStayOnTop->setToolTip(QStringLiteral("URL呼出し時は前面に表示"));
    DBCheckBoxSubID = new TDBCheckBox;
    DBCheckBoxSubID->setObjectName(QStringLiteral("DBCheckBoxSubID"));
    DBCheckBoxSubID->SetDataField(QStringLiteral("ENABLESUBID"));

    const Row url
        = row("BtnURL", QStringLiteral("URL"), QString(), DBCheckBoxStayOnTop, "DBEditURL", QStringLiteral("URL"));
    const Row id = row("BtnID", QStringLiteral("ID"), QStringLiteral("IDをｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"), nullptr, "DBEditID",
        QStringLiteral("LOGINID"));
    const Row subId = row("BtnSubID", QStringLiteral("ｻﾌﾞID"), QStringLiteral("ｻﾌﾞIDをｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"),
        DBCheckBoxSubID, "DBEditSubID", QStringLiteral("SUBID"));
    const Row password
        = row("BtnPassword", QStringLiteral("ﾊﾟｽﾜｰﾄﾞ"), QStringLiteral("復号化してｺﾋﾟｰ（CTRL ｷｰで元ﾃﾞｰﾀをｺﾋﾟｰ）"),
            nullptr, "DBEditPassword", QStringLiteral("PASSWORD"));
    const Row email = row("BtnEMail", QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"), QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽをｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"), nullptr,
        "DBEditEMail", QStringLiteral("EMAIL"));
    // Takes up the spare height, so the rows stay together at the top.
    rows->addStretch(1);
    BtnURL = url.button;
    DBEditURL = url.edit;
    BtnID = id.button;
    DBEditID = id.edit;
    BtnSubID = subId.button;
    DBEditSubID = subId.edit;
    BtnPassword = password.button;
    DBEditPassword = password.edit;
    BtnEMail = email.button;
    DBEditEMail = email.edit;
    // The edit shows and takes the clear password; the field's text handlers keep the cipher text.
    DBEditPassword->SetPasswordChar(QLatin1Char('*'));
    btnGenPass = new QToolButton(tsBaseInfo);
    btnGenPass->setObjectName(QStringLiteral("btnGenPass"));
    // The button takes its icon, tooltip and enabled state from the action and triggers it when
    // clicked, so it needs no connection of its own below.
    btnGenPass->setDefaultAction(ActionGenPass);
    btnGenPass->setAutoRaise(true);
    btnGenPass->setFocusPolicy(Qt::NoFocus);
    btnGenPass->setFixedSize(kRowHeight, kRowHeight);
    // Added after the edit, the button sits at the right end of the password row and shortens only
    // that edit.
    password.line->addWidget(btnGenPass);
    QWidget::setTabOrder(DBEditURL, DBEditID);
    QWidget::setTabOrder(DBEditID, DBEditSubID);
    QWidget::setTabOrder(DBEditSubID, DBEditPassword);
    QWidget::setTabOrder(DBEditPassword, DBEditEMail);

    connect(BtnURL, &QToolButton::clicked, this, guarded(this, &TFormQuillet3::BtnURLClick));
    connect(BtnID, &QToolButton::clicked, this, guarded(this, &TFormQuillet3::BtnIDClick));
    connect(BtnSubID, &QToolButton::clicked, this, guarded(this, &TFormQuillet3::BtnSubIDClick));
    connect(BtnPassword, &QToolButton::clicked, this, guarded(this, &TFormQuillet3::BtnPasswordClick));
    connect(BtnEMail, &QToolButton::clicked, this, guarded(this, &TFormQuillet3::BtnEMailClick));
    // The keys held at the release decide what the click does.
    for (QToolButton *b : {BtnURL, BtnPassword}) {
        // The modifiers are passed on at the release, ahead of clicked, which the button emits
        // while handling that same event. BtnPasswordClick then finds the Ctrl state in
        // rShiftState.
        EventHook::install(b, [this](QObject *, QEvent *event) {
            if (event->type() == QEvent::MouseButtonRelease) {
                const auto *mouse = static_cast<QMouseEvent *>(event);
                BtnURLMouseUp(TShiftState {mouse->modifiers(), mouse->buttons()});
            }
            // The event must go on to the button; swallowed here, the release would never become a
            // click.
            return false;
        });
    }

    // The description tab.
    auto *descriptionLayout = new QVBoxLayout(tsDescription);
    descriptionLayout->setContentsMargins(0, 0, 0, 0);
    DBMemo1 = new TDBMemo(tsDescription);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->SetDataSource(entries);
    DBMemo1->SetDataField(QStringLiteral("REMARKS"));
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    descriptionLayout->addWidget(DBMemo1);
    // A text edit receives its mouse events on the viewport, so a hook on the memo itself would
    // miss the release.
    EventHook::install(DBMemo1->viewport(), [this](QObject *, QEvent *event) {
        if (event->type() == QEvent::MouseButtonRelease)
            DBMemo1MouseUp();
        return false;
    });

    // The navigator follows the tab.
    connect(PageControl1, &QTabWidget::currentChanged, this, guarded([this](int index) {
        // The numbers are tab positions: reordering the tabs means changing them here and in the
        // two menu handlers, which test for index 0.
        if (index == 0)
            tsBaseInfoShow();
        else if (index == 1)
            tsDescriptionShow();
        else if (index == 2)
            tsListItemsShow();
    }));
    // currentChanged reports only later changes, so the navigator is set up for the first tab by
    // hand.
    tsBaseInfoShow();

    // The status bar: the clipboard state, unmasked by a double click.
    StatusBar1->setToolTip(QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞ内容； ﾀﾞﾌﾞﾙｸﾘｯｸでﾏｽｸ解除"));
    EventHook::install(StatusBar1, [this](QObject *, QEvent *event) {
        // Other events, and double clicks with another button, pass through to the status bar
        // untouched.
        if (event->type() != QEvent::MouseButtonDblClick
            || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        StatusBar1DblClick();
        return true;
    });

    // aboutToShow comes before the menu appears, so the enabling is worked out afresh at each
    // opening.
    connect(PopupMenuWindow, &QMenu::aboutToShow, this, guarded(this, &TFormQuillet3::PopupMenuWindowPopup));
    connect(PopupMenuAltWin, &QMenu::aboutToShow, this, guarded(this, &TFormQuillet3::PopupMenuAltWinPopup));
}

// ---------------------------------------------------------------- tabs and navigator

void TFormQuillet3::tsBaseInfoShow()
{
    DBNavigator1->SetDataSource(m_store->DataSource1);
    DBNavigator1->SetVisibleButtons(TButtonSet(nbPost) | nbCancel);
    DBNavigator1->setFixedWidth(kNavigatorNarrow);
}

void TFormQuillet3::tsDescriptionShow()
{
    // The description is a field of the same entry record, so the navigator posts and cancels the
    // same data source as on the first tab.
    tsBaseInfoShow();
}

// Insert and delete are offered only here, where they act on the list items; on the entry tabs the
// navigator can only post or cancel.
void TFormQuillet3::tsListItemsShow()
{
    DBNavigator1->SetDataSource(m_store->DataSource2);
    DBNavigator1->SetVisibleButtons(TButtonSet(nbInsert) | nbDelete | nbPost | nbCancel);
    DBNavigator1->setFixedWidth(kNavigatorWide);
}

// ---------------------------------------------------------------- menus

void TFormQuillet3::BtnWindowMenuClick()
{
    // Opens just inside the button's top left corner. popup returns at once, without waiting for a
    // choice.
    PopupMenuWindow->popup(BtnWindowMenu->mapToGlobal(QPoint(10, 10)));
}

// The entry is enabled only with the panel shown and a tab other than the first in front.
// TreeView1Change hides the panel for rows whose TYPEENTRY is false, which disables the entry for
// them.
void TFormQuillet3::PopupMenuWindowPopup()
{
    // Hidden-ness of the panel itself, not its showing on the screen: the window may be hidden.
    if (QAction *entry = menuEntry(PopupMenuWindow, "mnuOpenSubWindow"))
        entry->setEnabled(!PanelBaseInfo->isHidden() && PageControl1->currentIndex() != 0);
}

// Only the tab counts here: index 0 disables the entry, any other enables it, whatever the state
// of the panel.
void TFormQuillet3::PopupMenuAltWinPopup()
{
    if (QAction *entry = menuEntry(PopupMenuAltWin, "mnuAltWin"))
        entry->setEnabled(PageControl1->currentIndex() != 0);
}

// ---------------------------------------------------------------- copy mode

void TFormQuillet3::DBMemo1MouseUp()
{
    if (!ActionCopyMode->isChecked())
        return;
    // Going through the fragment gives ordinary line feeds; the cursor's selectedText would return
    // paragraph separators (U+2029) between lines.
    const QString selected = DBMemo1->textCursor().selection().toPlainText();
    // A plain click selects nothing and must not replace what is already on the clipboard.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}
