// The description window and the main window's "open in a separate window" entries.

#include "TDBMemo.h"
#include "UiFixture.h"
#include "UnitDescription.h"
#include "UnitListItems.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

// Drives the description window from the main window, through its sub-window action and through
// the tab menu's entries. SetUp writes a group G with the entries E and F, starts the program,
// creates the list window and leaves E selected. The window's memo and the tab's memo both edit
// the REMARKS field of the current row, so a test types into one, lets the window close, and then
// reads the field and the other memo. The sub-window action picks its target by the current tab,
// so a tab has to be chosen before it is triggered.
class Description : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDataFile(
            {{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("E"), true}, {3, 1, QStringLiteral("F"), true}},
            QStringLiteral("Quillet3.cds"), 2);
        start();
        form->setGeometry(100, 60, 300, 500);
        form->show();
        TFormListItems::Startup(form.get(), form->PanelDockSite, form->DockForListItems());
        select(QStringLiteral("E"));
    }

    TFormDescription *openDescription()
    {
        form->PageControl1->setCurrentWidget(form->tsDescription);
        form->ActionOpenSubWindow->trigger();
        TFormDescription *window = TFormDescription::Instance();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. The callers go on with the returned pointer even after a failure here.
        EXPECT_TRUE(window && window->isVisible());
        return window;
    }

    QAction *altWinEntry(const char *name) const
    {
        return form->PopupMenuAltWin->findChild<QAction *>(QString::fromLatin1(name));
    }

    QString remarks() const { return store->ClientDataSet1REMARKS->AsString(); }
};

TEST_F(Description, OpensOverTheMainWindowThenWhereItWasLeft)
{
    form->hide();
    TFormDescription *window = openDescription();
    EXPECT_TRUE(form->isVisible()); // a hidden main window is shown first
    EXPECT_EQ(window->windowTitle(), QStringLiteral("記述情報"));
    EXPECT_EQ(window->frameGeometry(), form->frameGeometry());

    // move() places the frame, not the client area, so frameGeometry().topLeft() can be compared
    // with the same point below.
    window->move(260, 140);
    window->BtnExit->click();
    EXPECT_FALSE(window->isVisible());
    form->ActionOpenSubWindow->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(260, 140));
    // Closing hides the window and keeps the object, so the pointer taken at the first opening
    // stays usable and the position survives.
    EXPECT_EQ(TFormDescription::Instance(), window);

    // The main window moves first, so the home button has to use its present frame and not the one
    // from the first opening.
    form->move(20, 30);
    window->BtnHomePos->click();
    EXPECT_EQ(window->frameGeometry(), form->frameGeometry());
}

TEST_F(Description, TypedTextReachesTheTabAndClosingPostsIt)
{
    TFormDescription *window = openDescription();
    window->DBMemo1->setFocus();
    QTest::keyClicks(window->DBMemo1, QStringLiteral("note 1"));
    EXPECT_EQ(store->ClientDataSet1->State(), TDataSetState::dsEdit);
    window->close();
    EXPECT_EQ(store->ClientDataSet1->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(remarks(), QStringLiteral("note 1"));
    ASSERT_NE(form->DBMemo1, nullptr);
    EXPECT_EQ(form->DBMemo1->toPlainText(), QStringLiteral("note 1"));

    // Another entry: both memos follow the current row.
    select(QStringLiteral("F"));
    // F was written without a description, so text left over from E would show up here.
    EXPECT_EQ(window->DBMemo1->toPlainText(), QString());
}

TEST_F(Description, AnotherWindowOfTheProgramBecomingActiveClosesAndPosts)
{
    TFormDescription *window = openDescription();
    // The window must really be active first, otherwise activating the main window takes no
    // activation away from it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->DBMemo1->setFocus();
    QTest::keyClicks(window->DBMemo1, QStringLiteral("later"));
    form->activateWindow();
    // The change of activation arrives through the event loop, so the test waits before it looks
    // at the posted data.
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isVisible(); }));
    EXPECT_EQ(store->ClientDataSet1->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(remarks(), QStringLiteral("later"));
}

TEST_F(Description, SelectingCopiesOnlyInCopyMode)
{
    TFormDescription *window = openDescription();
    window->DBMemo1->setPlainText(QStringLiteral("alpha beta"));
    QTextCursor cursor = window->DBMemo1->textCursor();
    // In "alpha beta" the space is at 5, so positions 6 to 10 select "beta".
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    window->DBMemo1->setTextCursor(cursor);

    for (bool copyMode : {false, true}) {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        TFormQuillet3::SetActionChecked(form->ActionCopyMode, copyMode);
        // A release without a press leaves the selection set above as it is.
        QTest::mouseRelease(window->DBMemo1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(QApplication::clipboard()->text(), copyMode ? QStringLiteral("beta") : QStringLiteral("before"));
    }
}

TEST_F(Description, SubWindowActionByTab)
{
    // Checked beforehand to show that the action unchecks it even on a tab where it merely beeps.
    TFormQuillet3::SetActionChecked(form->ActionStayOnTop, true);
    form->PageControl1->setCurrentWidget(form->tsBaseInfo);
    form->ActionOpenSubWindow->trigger();
    EXPECT_EQ(DialogService::script().beepCount(), 1);
    EXPECT_FALSE(form->ActionStayOnTop->isChecked());
    EXPECT_EQ(TFormDescription::Instance(), nullptr);
    EXPECT_TRUE(TFormListItems::Instance()->Docked());

    TFormQuillet3::SetActionChecked(form->ActionStayOnTop, true);
    form->PageControl1->setCurrentWidget(form->tsListItems);
    form->ActionOpenSubWindow->trigger();
    EXPECT_FALSE(form->ActionStayOnTop->isChecked());
    EXPECT_TRUE(TFormListItems::Instance()->isWindow());
    // Still 1: the beep counted is the one from the base info tab.
    EXPECT_EQ(DialogService::script().beepCount(), 1);
}

TEST_F(Description, TabMenuEntriesSwitchTheTabAndOpenItsWindow)
{
    // On this tab the plain action beeps, so a count of 0 at the end shows that the entries change
    // the tab before they open a window.
    form->PageControl1->setCurrentWidget(form->tsBaseInfo);
    altWinEntry("mnuAltWinListItems")->trigger();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tsListItems);
    EXPECT_TRUE(TFormListItems::Instance()->isWindow());

    altWinEntry("mnuAltWinDescription")->trigger();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tsDescription);
    ASSERT_NE(TFormDescription::Instance(), nullptr);
    EXPECT_TRUE(TFormDescription::Instance()->isVisible());
    EXPECT_EQ(DialogService::script().beepCount(), 0);
}
