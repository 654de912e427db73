// The detail page: its data-aware controls, the copy buttons and the clipboard state, the URL
// button, the navigator per tab, the menus' enabling and copy mode.

#include "Shell.h"
#include "TDBEdit.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"
#include "UiFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Eight asterisks whatever is hidden, so the mask does not give away the length: the 15 characters
// of "s3cret password" and an empty clipboard look the same.
const QString kMask = QStringLiteral("********");

// Fixture with one entry, "Site", whose fields are all filled and which is selected when a test
// begins. The clipboard holds "before" and the dialog script is empty, so a test can tell "nothing
// was copied" from "something was copied" and count beeps from 0.
class DetailPage : public MainWindowTest
{
protected:
    // A member, so the scripted shell is in place before SetUp starts the form. Opening a URL is
    // then recorded in ShellService::script() and answered with a queued result.
    ScriptedServices shell {ScriptedServices::Shell};

    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDataFile({{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("Site"), true}});
        start();
        // The clipboard as it always was: clearing a copied password is tested in test_clipboardclear.cpp.
        form->pClearClipboard = false;
        form->show();
        // Selected before the fields are set, because setFields and the password lines below write
        // to the current row.
        select(QStringLiteral("Site"));
        setFields({{"LOGINID", "user01"}, {"SUBID", "sub-7"}, {"EMAIL", "me@example.jp"},
            {"URL", "https://example.com/login"}});
        store->ClientDataSet1->Edit();
        // Goes through SetText and not through setFields, which uses SetAsString: the test needs
        // the path that typing takes, with the encryption in it.
        store->ClientDataSet1PASSWORD->SetText(QStringLiteral("s3cret password")); // as typed: stored encrypted
        store->ClientDataSet1->Post();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        DialogService::script().clear();
    }

    // Puts the current row into edit mode, sets the named fields and posts them together. An empty
    // value clears the field, which the tests of the empty ID and the empty URL use.
    void setFields(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        store->ClientDataSet1->Edit();
        for (const auto &[field, value] : values)
            store->ClientDataSet1->FieldByName(QString::fromLatin1(field))->SetAsString(QString::fromUtf8(value));
        store->ClientDataSet1->Post();
    }

    // A click as the user makes it: the release records the keys, then the click acts.
    void click(QToolButton *button, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(button, Qt::LeftButton, keys);
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    QString panel2() const { return form->StatusPanelText(2); }
};

} // namespace

TEST_F(DetailPage, ControlsAreBoundAndThePasswordEditShowsTheClearPassword)
{
    EXPECT_TRUE(form->PanelBaseInfo->isVisible());
    EXPECT_EQ(form->DBEditID->text(), QStringLiteral("user01"));
    EXPECT_EQ(form->DBEditURL->text(), QStringLiteral("https://example.com/login"));
    EXPECT_EQ(form->DBEditPassword->text(), QStringLiteral("s3cret password"));
    EXPECT_EQ(form->DBEditPassword->echoMode(), QLineEdit::Password);
    const QString cipher = store->ClientDataSet1PASSWORD->AsString();
    // Comparing with a second encryption works because the same clear text gives the same cipher
    // text in this store.
    EXPECT_EQ(cipher, store->pEncryptStr(QStringLiteral("s3cret password")));

    // Typed into the edit and posted: the table keeps the cipher text of what was typed.
    form->DBEditPassword->setFocus();
    // With everything selected, the first key replaces the old password, so the field ends as
    // "neu" and not as the old text with "neu" added.
    form->DBEditPassword->selectAll();
    QTest::keyClicks(form->DBEditPassword, QStringLiteral("neu"));
    // Posted while the edit still has the focus: the typed text has to reach the field without the
    // user leaving the edit.
    store->ClientDataSet1->Post();
    EXPECT_EQ(store->ClientDataSet1PASSWORD->AsString(), store->pEncryptStr(QStringLiteral("neu")));
    EXPECT_EQ(form->DBEditPassword->text(), QStringLiteral("neu"));

    // Tab goes through the edits in their order; the check boxes and buttons are no stops.
    QStringList stops;
    // The focus chain is a ring. With fewer than five stops the walk would come round and collect
    // names twice, so the comparison below would fail instead of the loop running on.
    for (QWidget *w = form->DBEditURL; stops.size() < 5; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(form->tsBaseInfo))
            stops << w->objectName();
    }
    EXPECT_EQ(stops, (QStringList {"DBEditURL", "DBEditID", "DBEditSubID", "DBEditPassword", "DBEditEMail"}));
    // The hint asks the input method for Latin characters in these edits. The message names the
    // edit that lacks it.
    for (TDBEdit *edit : {form->DBEditURL, form->DBEditID, form->DBEditSubID, form->DBEditPassword, form->DBEditEMail})
        EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhLatinOnly) << qPrintable(edit->objectName());
    // Both positions are mapped to the tab page first, so the distance does not depend on which
    // parent each widget sits in.
    EXPECT_EQ(
        form->DBEditURL->mapTo(form->tsBaseInfo, QPoint()).x() - form->BtnURL->mapTo(form->tsBaseInfo, QPoint()).x(),
        72);
    EXPECT_EQ(form->btnGenPass->defaultAction(), form->ActionGenPass);

    // A group hides the page.
    select(QStringLiteral("G"));
    EXPECT_FALSE(form->PanelBaseInfo->isVisible());
}

TEST_F(DetailPage, CopyButtonsAndTheClipboardState)
{
    click(form->BtnID);
    EXPECT_EQ(clipboardText(), QStringLiteral("user01"));
    EXPECT_EQ(panel2(), QStringLiteral("user01"));

    // The decrypted password: masked, and marked for clipboard managers.
    click(form->BtnPassword);
    EXPECT_EQ(clipboardText(), QStringLiteral("s3cret password"));
    EXPECT_EQ(panel2(), kMask);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

    // A double click on the status bar unmasks, another masks again; other buttons do nothing.
    for (const Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseDClick(form->StatusBar1Panels[2], other);
        QTest::mouseRelease(form->StatusBar1Panels[2], other); // QTest sends the double click alone
        EXPECT_EQ(panel2(), kMask);
    }
    QTest::mouseDClick(form->StatusBar1Panels[2], Qt::LeftButton);
    EXPECT_EQ(panel2(), QStringLiteral("s3cret password"));
    // Calls the handler directly for the second toggle. The text was unmasked just before, so the
    // same call has to mask it again.
    form->StatusBar1DblClick();
    EXPECT_EQ(panel2(), kMask);

    // Ctrl copies the stored cipher text, in clear and without the hint.
    click(form->BtnPassword, Qt::ControlModifier);
    const QString cipher = store->ClientDataSet1PASSWORD->AsString();
    EXPECT_EQ(clipboardText(), cipher);
    // The cipher text is longer than 20 characters, so the panel shows its first 20 and ">>". It
    // is in clear although the copy before it was masked: the mask belongs to the decrypted
    // password, not to the button.
    EXPECT_EQ(panel2(), cipher.left(20) + QStringLiteral(">>"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("x-kde-passwordManagerHint")));

    click(form->BtnSubID);
    EXPECT_EQ(clipboardText(), QStringLiteral("sub-7")) << "whatever ENABLESUBID holds";
    click(form->BtnEMail);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.jp"));

    // An empty ID still replaces the clipboard.
    setFields({{"LOGINID", ""}});
    click(form->BtnID);
    EXPECT_EQ(clipboardText(), QString());
    EXPECT_EQ(panel2(), QString());

    // Typed and not yet left: the button copies what the edit shows.
    form->DBEditID->setFocus();
    QTest::keyClicks(form->DBEditID, QStringLiteral("typed"));
    click(form->BtnID);
    EXPECT_EQ(clipboardText(), QStringLiteral("typed"));
}

// Checks the limit on both sides: 20 characters are shown whole, the 21st is cut and replaced by
// ">>". The kana rows show that characters are counted and not bytes, since 20 kana take 60 bytes
// in UTF-8 and still fit.
TEST_F(DetailPage, TheClipboardIsShownUpToTwentyCharacters)
{
    struct Case
    {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("12345678901234567890"), QStringLiteral("12345678901234567890")},
        {QStringLiteral("123456789012345678901"), QStringLiteral("12345678901234567890>>")},
        {QStringLiteral("あいうえおかきくけこさしすせそたちつてと"),
            QStringLiteral("あいうえおかきくけこさしすせそたちつてと")},
        {QStringLiteral("あいうえおかきくけこさしすせそたちつてとな"),
            QStringLiteral("あいうえおかきくけこさしすせそたちつてと>>")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        QGuiApplication::clipboard()->setText(c.text); // copied by another program
        // The flag alone changes nothing on the screen. RecoverClipboadMsg reads the clipboard
        // again and writes the panel according to the flag, so it has to be called after each
        // change.
        form->rClicpboardShow = true;
        form->RecoverClipboadMsg();
        EXPECT_EQ(panel2(), c.shown) << qPrintable(c.text);
        form->rClicpboardShow = false;
        form->RecoverClipboadMsg();
        EXPECT_EQ(panel2(), kMask) << "masked, whatever the clipboard holds";
    }
}

// Runs the URL button through open mode and modifier keys. Ctrl swaps the two actions and wins
// over Shift, as the Ctrl+Shift row shows. Shift or Alt alone stops the button in open mode, while
// in copy mode Shift still copies.
TEST_F(DetailPage, TheUrlButtonsDecisionTable)
{
    enum Act
    {
        Open,
        Copy,
        Nothing,
    };
    struct Case
    {
        bool openMode;
        Qt::KeyboardModifiers keys;
        Act act;
    };
    const Case cases[] = {
        {true, Qt::NoModifier, Open},
        {true, Qt::ControlModifier, Copy},
        {true, Qt::ShiftModifier, Nothing},
        {true, Qt::AltModifier, Nothing},
        {true, Qt::ControlModifier | Qt::ShiftModifier, Copy},
        {false, Qt::NoModifier, Copy},
        {false, Qt::ShiftModifier, Copy},
        {false, Qt::ControlModifier, Open},
    };
    // With 0 a successful opening copies the log-in ID. The clipboard then tells the three
    // outcomes apart: "user01" after opening, the URL after copying, "before" when nothing
    // happened.
    form->pCopyAction = 0;
    for (const Case &c : cases) {
        form->pURLOpenMode = c.openMode;
        // Cleared for each case, since the recorded calls would otherwise add up and the count of
        // 0 or 1 would fail.
        ShellService::script().clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        click(form->BtnURL, c.keys);
        const QString what = QStringLiteral("open mode %1, keys %2").arg(c.openMode).arg(int(c.keys));
        EXPECT_EQ(ShellService::script().calls().size(), c.act == Open ? 1 : 0) << qPrintable(what);
        const QString expected = c.act == Open ? QStringLiteral("user01")
            : c.act == Copy                    ? QStringLiteral("https://example.com/login")
                                               : QStringLiteral("before");
        EXPECT_EQ(clipboardText(), expected) << qPrintable(what);
    }
    // The keys of the last release on the password button count too (the tree's double click
    // presses the URL button without a release of its own).
    form->pURLOpenMode = true;
    ShellService::script().clear();
    click(form->BtnPassword, Qt::ShiftModifier);
    // Calls the handler without a mouse event, so the keys recorded last are still Shift from the
    // password button. That makes this the open mode with Shift row of the table: nothing is
    // opened.
    form->BtnURLClick();
    EXPECT_TRUE(ShellService::script().calls().isEmpty());

    // The hint is built from pURLOpenMode when this is called, so it has to be called again after
    // the mode changes.
    form->UpdateURLButtonHint();
    EXPECT_EQ(form->BtnURL->toolTip(), QStringLiteral("ｻｲﾄを開く； Ctrl ｷｰでURLをｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ"));
    form->pURLOpenMode = false;
    form->UpdateURLButtonHint();
    EXPECT_EQ(form->BtnURL->toolTip(), QStringLiteral("URLをｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ； Ctrl ｷｰでｻｲﾄを開く"));
}

// Follows one click from the URL field to the shell call and on to what the call's result does to
// the clipboard, the status panel and the beep count. A copy is made after a successful opening; a
// failure leaves the clipboard alone and reports its number.
TEST_F(DetailPage, OpeningSplitsTheCommandLineAndCopiesAfterwards)
{
    // The first two members are the input and result is what the scripted shell answers. target
    // and parameters are what the shell must be given; clipboard and panel are what must be left
    // afterwards.
    struct Case
    {
        const char *url;
        int copyAction;
        const char *target;
        const char *parameters;
        int result;
        const char *clipboard;
        const char *panel;
    };
    // Copy action 1 takes the password, 0 the log-in ID, 2 nothing. A quoted program path may
    // contain spaces, and just the first parameter after it is passed on: "--first --second" gives
    // "--first". A URL of three blanks still reaches the shell, with an empty target. Result 8 has
    // no wording of its own, so the number stands alone.
    const Case cases[] = {
        {"https://example.com/login", 1, "https://example.com/login", "", 42, "s3cret password", "********"},
        {"https://example.com/login", 0, "https://example.com/login", "", 42, "user01", "user01"},
        {"https://example.com/login", 2, "https://example.com/login", "", 42, "before", ""},
        // values the options dialog never writes copy nothing, like its last item "何もしない"
        {"https://example.com/login", -1, "https://example.com/login", "", 42, "before", ""},
        {"https://example.com/login", 7, "https://example.com/login", "", 42, "before", ""},
        {R"("/opt/My Tools/app" --first --second)", 0, "/opt/My Tools/app", "--first", 42, "user01", "user01"},
        // a failure keeps its number and says in words what went wrong
        {"   ", 1, "", "", 2, "before", "起動に失敗しました ： 2（ファイルが見つかりません）"},
        {"/no/such/program x", 1, "/no/such/program", "x", 3, "before", "起動に失敗しました ： 3（フォルダーが見つかりません）"},
        {"https://example.com/login", 1, "https://example.com/login", "", 5, "before",
            "起動に失敗しました ： 5（開く権限がありません）"},
        {"nosuchscheme://x", 1, "nosuchscheme://x", "", 31, "before",
            "起動に失敗しました ： 31（開けるプログラムがありません）"},
        {"https://example.com/login", 1, "https://example.com/login", "", 8, "before", "起動に失敗しました ： 8"},
    };
    for (const Case &c : cases) {
        setFields({{"URL", c.url}});
        form->pCopyAction = c.copyAction;
        // Empties the panel, so that an expected "" means that this click wrote nothing and not
        // that an older text happened to match.
        form->ShowStatusMsg(QString(), 2);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        ShellService::script().clear();
        // Queued before the click, because the shell call made by the click takes its answer from
        // the script.
        ShellService::script().queueResult(c.result);
        DialogService::script().clear();
        click(form->BtnURL);
        // ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(ShellService::script().calls().size(), 1) << c.url;
        EXPECT_EQ(ShellService::script().calls().first().target, QString::fromUtf8(c.target)) << c.url;
        EXPECT_EQ(ShellService::script().calls().first().parameters, QString::fromUtf8(c.parameters)) << c.url;
        EXPECT_EQ(clipboardText(), QString::fromUtf8(c.clipboard)) << c.url;
        EXPECT_EQ(panel2(), QString::fromUtf8(c.panel)) << c.url;
        // Results up to 32 count as failures, as with ShellExecute on Windows: 31 beeps, 42 does
        // not.
        EXPECT_EQ(DialogService::script().beepCount(), c.result <= 32 ? 1 : 0) << c.url;
    }
    // An empty URL does nothing at all.
    setFields({{"URL", ""}});
    ShellService::script().clear();
    click(form->BtnURL);
    EXPECT_TRUE(ShellService::script().calls().isEmpty());
}

// The navigator changes its data source, buttons and width with the tab. Tab 2 comes first, so the
// step to tab 1 has to take the insert and delete buttons away again: four buttons at width 117
// become two at 59.
TEST_F(DetailPage, TheNavigatorFollowsTheTab)
{
    auto *navigator = form->DBNavigator1;
    struct Case
    {
        int tab;
        TDataSource *source;
        TButtonSet buttons;
        int width;
    };
    const Case cases[] = {
        {2, store->DataSource2, TButtonSet(nbInsert) | nbDelete | nbPost | nbCancel, 117},
        {1, store->DataSource1, TButtonSet(nbPost) | nbCancel, 59},
        {0, store->DataSource1, TButtonSet(nbPost) | nbCancel, 59},
    };
    for (const Case &c : cases) {
        form->PageControl1->setCurrentIndex(c.tab);
        EXPECT_EQ(navigator->DataSource(), c.source) << c.tab;
        EXPECT_EQ(navigator->VisibleButtons(), c.buttons) << c.tab;
        EXPECT_EQ(navigator->width(), c.width) << c.tab;
    }
}

TEST_F(DetailPage, MenusEnableTheSubWindowEntryOffTheBaseInfoTab)
{
    // Looks through the menu's own actions by object name. The cast on the last line gives both
    // returns the type QAction *, which the deduced return type of the lambda requires.
    const auto entry = [](QMenu *menu, const char *name) {
        for (QAction *a : menu->actions()) {
            if (a->objectName() == QLatin1String(name))
                return a;
        }
        return static_cast<QAction *>(nullptr);
    };
    QAction *sub = entry(form->PopupMenuWindow, "mnuOpenSubWindow");
    QAction *alt = entry(form->PopupMenuAltWin, "mnuAltWin");
    ASSERT_TRUE(sub && alt);
    struct Case
    {
        const char *node;
        int tab;
        bool windowEntry, tabEntry;
    };
    // Both entries are off on tab 0. The window menu's entry also needs an entry node, so the
    // group G on tab 1 disables it while the tab menu's entry stays enabled.
    for (const Case &c : {Case {"Site", 0, false, false}, Case {"Site", 1, true, true}, Case {"Site", 2, true, true},
             Case {"G", 1, false, true}}) {
        select(QString::fromLatin1(c.node));
        form->PageControl1->setCurrentIndex(c.tab);
        // The popup handlers are called directly, so the rules can be checked for each case
        // without a menu on the screen.
        form->PopupMenuWindowPopup();
        form->PopupMenuAltWinPopup();
        EXPECT_EQ(sub->isEnabled(), c.windowEntry) << c.node << c.tab;
        EXPECT_EQ(alt->isEnabled(), c.tabEntry) << c.node << c.tab;
    }
    // The menu button opens the window menu, which applies its rule as it opens.
    select(QStringLiteral("Site"));
    form->PageControl1->setCurrentIndex(0);
    // Enabled by hand against the rule, so that finding it disabled afterwards proves that opening
    // the menu applied the rule.
    sub->setEnabled(true);
    form->BtnWindowMenu->click();
    EXPECT_TRUE(form->PopupMenuWindow->isVisible());
    EXPECT_FALSE(sub->isEnabled());
    // Hidden again, since an open popup would go on taking the mouse and keyboard input.
    form->PopupMenuWindow->hide();
}

TEST_F(DetailPage, CopyModeCopiesTheMemoSelection)
{
    setFields({{"REMARKS", "first line\nsecond"}});
    form->PageControl1->setCurrentIndex(1);
    QTextCursor cursor = form->DBMemo1->textCursor();
    cursor.setPosition(6);
    // In "first line\nsecond" the word "line" starts at 6, the line break is at 10 and the text
    // ends at 17. The selection is therefore "line\nsecond" and crosses a line break, which
    // QTextCursor::selectedText() would return as a paragraph separator; the clipboard must hold
    // "\n".
    cursor.setPosition(17, QTextCursor::KeepAnchor);
    form->DBMemo1->setTextCursor(cursor);

    TFormQuillet3::SetActionChecked(form->ActionCopyMode, false);
    form->DBMemo1MouseUp();
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));

    TFormQuillet3::SetActionChecked(form->ActionCopyMode, true);
    QTest::mouseRelease(form->DBMemo1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(clipboardText(), QStringLiteral("line\nsecond"));
    EXPECT_EQ(panel2(), QString()) << "this copy does not touch the status bar";

    cursor.clearSelection();
    // textCursor() returned a copy, so clearing its selection has no effect on the memo until the
    // cursor is set again.
    form->DBMemo1->setTextCursor(cursor);
    // A new text, different from the last copy: otherwise copying the old selection once more
    // would go unnoticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    form->DBMemo1MouseUp();
    EXPECT_EQ(clipboardText(), QStringLiteral("kept")) << "nothing selected, nothing copied";
}

// The message box goes to the dialog script, which records its kind, buttons and position instead
// of waiting for an answer. SetUp emptied the script, so exactly one dialog is expected.
TEST_F(DetailPage, WarningsAreCentredOverTheWindow)
{
    form->ShowWarningMsg(QStringLiteral("注意"));
    ASSERT_EQ(DialogService::script().dialogs().size(), 1);
    const ShownDialog &shown = DialogService::script().dialogs().first();
    EXPECT_EQ(shown.kind, mtWarning);
    EXPECT_EQ(shown.buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(shown.position, poOwnerFormCenter);
}
