// The tray controller: the lock and its prompt, the tray menu, the close query, and the window
// without a tray.

#include "AppFixture.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

namespace {

// The two differ only in the case of the first letter, so a prompt that compared without regard to
// case would accept the wrong one and fail the tests that use it.
const QString kPassword = QStringLiteral("s3cret");
const QString kWrongPassword = QStringLiteral("S3cret");

// What StateTable does to a running controller. ShowRight and ShowCancel make the same call and
// differ only in the answer queued for the prompt; Resume and Suspend are PrepareForSleep with
// false and true.
enum class Event
{
    ShowRight, // show request, right password
    ShowCancel, // show request, prompt cancelled
    Lock, // "閉じてロック"
    Resume, // logind: resumed
    Suspend, // logind: about to sleep
};

} // namespace

class Lock : public ControllerTest
{
};

TEST_F(Lock, StartsUnlockedWithoutAPasswordAndShowsTheWindowAtOnce)
{
    writeAppData(tmp.path());
    // Made before start(), because a prompt would open inside that call and block it. With no
    // answers queued, the script cancels such a prompt and counts it, so a mistake shows up as a
    // failed count and not as a hang.
    PromptScript prompt;
    start();
    EXPECT_TRUE(controller->Validated());
    EXPECT_TRUE(mainForm()->isVisible());
    EXPECT_EQ(prompt.unexpected(), 0) << "no prompt without a startup password";
}

TEST_F(Lock, StartsLockedWithAPasswordAndAsksBeforeShowingAnything)
{
    // An answer without a value stands for pressing キャンセル.
    struct Case
    {
        const char *name;
        std::optional<QString> answer;
        bool unlocked;
    };
    for (const Case &c : {Case {"right password", kPassword, true}, Case {"cancelled", std::nullopt, false}}) {
        writeAppData(tmp.path(), kPassword);
        // Beeps are counted per case, so what the previous round left must go first.
        DialogService::script().clear();
        PromptScript prompt;
        bool windowShownBeforeAnswer = false;
        // The check runs while the prompt is open, before the answer is given. It reaches the
        // window through Instance() because the prompt opens while the controller is still being
        // constructed: the fixture's controller pointer is not set yet, and mainForm() would go
        // through null.
        prompt.inside(
            [&](TFormValidateWakeup *) { windowShownBeforeAnswer = TFormQuillet3::Instance()->isVisible(); }, c.answer);
        start();
        EXPECT_EQ(prompt.left(), 0) << c.name << ": the prompt opened during the start";
        EXPECT_FALSE(windowShownBeforeAnswer) << c.name;
        EXPECT_EQ(controller->Validated(), c.unlocked) << c.name;
        EXPECT_EQ(mainForm()->isVisible(), c.unlocked) << c.name;
        EXPECT_EQ(beeps(), c.unlocked ? 0 : 1) << c.name;
        EXPECT_TRUE(controller->TrayIcon1->isVisible()) << c.name << ": the program stays in the tray";
        // The controller goes before the next round, since start() replaces the store first and
        // the old controller would be left holding a pointer to a destroyed one.
        controller.reset();
    }
}

// The lock state table, row by row: from a start state, one event, the state and the window after it.
TEST_F(Lock, StateTable)
{
    // password says whether the data file carries a startup password, and unlockedBefore which
    // state the start must reach. messages and beeps cover the event alone, because the script is
    // cleared between the start and the event.
    struct Row
    {
        const char *name;
        bool password;
        bool unlockedBefore;
        Event event;
        bool unlockedAfter;
        bool visibleAfter;
        QStringList messages;
        int beeps;
    };
    const QString noPassword = QStringLiteral("起動パスワードが設定されていません。");
    // Hiding and locking are separate results here. Locking without a password hides the window
    // and shows one message with one beep, but the state stays unlocked; a resume without a
    // password does the same silently. A suspend with a password hides the window yet leaves it
    // unlocked, and it is the resume that locks.
    const QList<Row> rows {
        {"locked, show, right password", true, false, Event::ShowRight, true, true, {}, 0},
        {"locked, show, cancelled", true, false, Event::ShowCancel, false, false, {}, 1},
        {"unlocked, lock with password", true, true, Event::Lock, false, false, {}, 0},
        {"unlocked, lock without password", false, true, Event::Lock, true, false, {noPassword}, 1},
        {"unlocked, resume with password", true, true, Event::Resume, false, false, {}, 0},
        {"locked, resume with password", true, false, Event::Resume, false, false, {}, 0},
        {"unlocked, resume without password", false, true, Event::Resume, true, false, {}, 0},
        {"unlocked, suspend with password", true, true, Event::Suspend, true, false, {}, 0},
        {"locked, suspend with password", true, false, Event::Suspend, false, false, {}, 0},
    };
    for (const Row &row : rows) {
        writeAppData(tmp.path(), row.password ? kPassword : QString());
        PromptScript prompt;
        // With a password the start itself asks, so its answer has to be queued beforehand.
        // Without one nothing is queued, as an answer nobody asks for would still be there when
        // left() is checked.
        if (row.password) {
            if (row.unlockedBefore)
                prompt.type(kPassword);
            else
                prompt.cancel();
        }
        start();
        ASSERT_EQ(controller->Validated(), row.unlockedBefore) << row.name;
        // Drops the beep of a cancelled start. In the row "locked, show, cancelled" the start
        // beeps once and the event once, and the expected count is 1, not 2.
        DialogService::script().clear();

        switch (row.event) {
        case Event::ShowRight:
            // Queued before the request, because ActionShowAppExecute returns only after the
            // prompt has closed.
            prompt.type(kPassword);
            controller->ActionShowAppExecute();
            break;
        case Event::ShowCancel:
            prompt.cancel();
            controller->ActionShowAppExecute();
            break;
        case Event::Lock:
            // Goes through the window's own action, so the row also covers the connection from the
            // main form to the controller.
            mainForm()->ActionHideWithLock->trigger();
            break;
        case Event::Resume:
            controller->PrepareForSleep(false);
            break;
        case Event::Suspend:
            controller->PrepareForSleep(true);
            break;
        }
        EXPECT_EQ(controller->Validated(), row.unlockedAfter) << row.name;
        EXPECT_EQ(mainForm()->isVisible(), row.visibleAfter) << row.name;
        EXPECT_EQ(shownTexts(), row.messages) << row.name;
        EXPECT_EQ(beeps(), row.beeps) << row.name;
        // Together the two counts pin the number of prompts: none left means each queued answer
        // was asked for, none unexpected means no further prompt opened. For the resume rows this
        // shows that locking alone does not ask.
        EXPECT_EQ(prompt.left(), 0) << row.name;
        EXPECT_EQ(prompt.unexpected(), 0) << row.name;
        // Needed before the next row's start() replaces the store this controller still points to.
        controller.reset();
    }
}

TEST_F(Lock, AfterResumeTheNextShowAsksForThePassword)
{
    writeAppData(tmp.path(), kPassword);
    PromptScript prompt;
    prompt.type(kPassword);
    start();
    // A resume with no suspend before it is enough to lock.
    controller->PrepareForSleep(false);
    ASSERT_FALSE(mainForm()->isVisible());
    prompt.type(kPassword);
    controller->ActionShowAppExecute();
    EXPECT_EQ(prompt.left(), 0) << "the show request asked";
    EXPECT_TRUE(mainForm()->isVisible());
}

TEST_F(Lock, ChangingThePasswordDoesNotChangeTheLockState)
{
    writeAppData(tmp.path());
    start();
    // Set in the store after the start, so the controller began unlocked and now has a password it
    // has never asked for.
    store->pWakeupPass = store->pEncryptStr(kPassword); // as a saved options dialog leaves it
    // The plain hide, not the locking one; the show request that follows would otherwise have to
    // ask.
    mainForm()->ActionHide->trigger();
    PromptScript prompt;
    controller->ActionShowAppExecute();
    EXPECT_EQ(prompt.unexpected(), 0) << "still unlocked until the next lock event";
    EXPECT_TRUE(mainForm()->isVisible());
}

// ---------------------------------------------------------------- the prompt

class Prompt : public ControllerTest
{
protected:
    // The base class sets the program folder, then the data file with a password is written there,
    // so start() asks in each test of this group.
    void SetUp() override
    {
        ControllerTest::SetUp();
        writeAppData(tmp.path(), kPassword);
    }
};

TEST_F(Prompt, AWrongPasswordIsSelectedSoTheNextTryReplacesItAndTheRightOneUnlocks)
{
    PromptScript prompt;
    QString textAfterWrong;
    QString selectedAfterWrong;
    QString typedOver;
    // All three answers go to the same prompt. A refused password leaves it open, and the script's
    // next timer tick takes the next answer: first an empty text, then the wrong case, then the
    // check below.
    prompt.type(QString());
    prompt.type(kWrongPassword);
    // No text is given to follow the check, so the script would press キャンセル afterwards, but only
    // if the prompt were still visible. Return has closed it by then, and the unlock stands.
    prompt.inside([&](TFormValidateWakeup *p) {
        textAfterWrong = p->edPassword->text();
        selectedAfterWrong = p->edPassword->selectedText();
        // The user types again without touching the mouse, and presses Enter.
        QTest::keyClicks(p->edPassword, kPassword);
        // Typing replaces a selection, so "S3cret" becomes "s3cret". Without the selection the
        // edit would hold both texts and this comparison would fail.
        typedOver = p->edPassword->text();
        QTest::keyClick(p->edPassword, Qt::Key_Return);
    });
    start();
    // Two entries for three answers: the script records a status only after it has pressed ＯＫ
    // itself, and the third answer is confirmed with the Return key inside the check.
    EXPECT_EQ(prompt.statuses(),
        (QStringList {QStringLiteral("起動バスワードが正しくありません。"),
            QStringLiteral("起動バスワードが正しくありません。")}))
        << "an empty and a wrong password are refused";
    EXPECT_EQ(textAfterWrong, kWrongPassword) << "the typed text stays";
    EXPECT_EQ(selectedAfterWrong, kWrongPassword) << "and is selected";
    EXPECT_EQ(typedOver, kPassword) << "so the next try replaces it";
    EXPECT_EQ(beeps(), 2);
    EXPECT_TRUE(controller->Validated());
    EXPECT_TRUE(mainForm()->isVisible());
}

TEST_F(Prompt, LooksAsDesigned)
{
    PromptScript prompt;
    prompt.inside([&](TFormValidateWakeup *p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Quillet3.7"));
        EXPECT_EQ(p->size(), QSize(352, 174));
        EXPECT_EQ(p->Label1->text(), QStringLiteral("起動パスワード"));
        EXPECT_EQ(p->edPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(p->BtnOK->text(), QStringLiteral("ＯＫ"));
        EXPECT_TRUE(p->BtnOK->isDefault());
        EXPECT_EQ(p->BtnCancel->text(), QStringLiteral("キャンセル"));
        // The key goes to the dialog, not to a button. As the prompt is then hidden, the script
        // does not press キャンセル, so it is Esc alone that leaves the controller locked.
        QTest::keyClick(p, Qt::Key_Escape);
        EXPECT_FALSE(p->isVisible()) << "Esc cancels";
    });
    start();
    EXPECT_FALSE(controller->Validated());
}

TEST_F(Prompt, ASecondRequestWhileItShowsOnlyBeeps)
{
    PromptScript prompt;
    prompt.cancel();
    start();
    DialogService::script().clear();
    // Starts at a count that cannot occur, so the test fails if the check never runs.
    int beepsInside = -1;
    bool stillOne = false;
    prompt.inside(
        [&](TFormValidateWakeup *p) {
            // Called from inside the prompt's own modal loop, the only moment when a second
            // request can meet an open prompt. Both calls must return at once with a beep each,
            // which gives 2 because the cancelled start's beep was cleared.
            controller->ActionShowAppExecute();
            controller->ActionShowAppExecute();
            beepsInside = beeps();
            // Looks at both the registered instance and the controller's children, so a second
            // prompt created beside the first would be noticed even if Instance() still returned
            // the first.
            stillOne = p->isVisible() && TFormValidateWakeup::Instance() == p
                && controller->findChildren<TFormValidateWakeup *>().size() == 1;
        },
        kPassword);
    controller->ActionShowAppExecute();
    EXPECT_EQ(beepsInside, 2);
    EXPECT_TRUE(stillOne);
    EXPECT_TRUE(controller->Validated()) << "the first request goes on to the end";
    EXPECT_TRUE(mainForm()->isVisible());
}

TEST_F(Prompt, ItsEditIsEmptiedEachTimeItBecomesActive)
{
    PromptScript prompt;
    // The marker texts differ from the expected empty ones, so the final comparisons cannot pass
    // when the check ends early or never runs.
    QString textAfterReturn = QStringLiteral("unchanged");
    QString statusAfterReturn = QStringLiteral("unchanged");
    prompt.inside([&](TFormValidateWakeup *p) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(p));
        // A refused password fills both the edit and the status line; without that there would be
        // nothing for the next activation to empty.
        p->edPassword->setText(kWrongPassword);
        p->BtnOK->click();
        ASSERT_FALSE(p->StatusText().isEmpty());
        // Takes the activation away so that the prompt can become active a second time. Being
        // local, it is gone again when the check returns.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        p->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(p));
        textAfterReturn = p->edPassword->text();
        statusAfterReturn = p->StatusText();
    });
    start();
    EXPECT_EQ(textAfterReturn, QString());
    EXPECT_EQ(statusAfterReturn, QString());
}

// ---------------------------------------------------------------- tray

class Tray : public ControllerTest
{
protected:
    // The title of the current entry changed, and the tray's end asked for by the next event loop
    // that runs (the one that waits for the files): ended tells that the program ended,
    // endedMeanwhile whether it had ended right after that request.
    void changeTitleAndEndFromTheTrayInTheNextLoop(const QString &title)
    {
        // Posting leaves the store with an unsaved change, which the caller then discards or
        // saves.
        store->ClientDataSet1->Edit();
        store->ClientDataSet1TITLE->SetAsString(title);
        store->ClientDataSet1->Post();
        QObject::connect(controller.get(), &TFormController::ended, [this] { ended = true; });
        // A zero timer does not fire here but in the next event loop that runs. The caller
        // therefore triggers its action right after this call, and the request to end arrives
        // while that action is still waiting for its files.
        QTimer::singleShot(0, qApp, [this] {
            controller->PopupMenuTrayTerminate->trigger();
            endedMeanwhile = ended;
        });
    }

    bool ended = false;
    // Starts as true so that the callers' EXPECT_FALSE also fails when the timer never fired
    // during the action; only the callback can set it to false.
    bool endedMeanwhile = true;
};

TEST_F(Tray, MenuReadsTitleSeparatorOpenEnd)
{
    writeAppData(tmp.path());
    start();
    QStringList entries;
    // A separator is written as "-" so that its position in the menu is compared along with the
    // texts.
    for (QAction *a : controller->PopupMenuTray->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList {QCoreApplication::applicationName(), "-", "開く", "終了"}));
    EXPECT_EQ(controller->TrayIcon1->toolTip(), QCoreApplication::applicationName());
    EXPECT_EQ(controller->TrayIcon1->contextMenu(), controller->PopupMenuTray);
    EXPECT_FALSE(controller->TrayIcon1->icon().isNull());
}

TEST_F(Tray, ALeftClickIsTheShowRequestAndOtherButtonsNeverShow)
{
    writeAppData(tmp.path(), kPassword);
    PromptScript prompt;
    prompt.cancel();
    start();
    // The program is locked and no answer is queued, so a show request from either of these would
    // open a prompt, and the script would count it as unexpected.
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick}) {
        controller->TrayIcon1MouseUp(reason);
        EXPECT_EQ(prompt.unexpected(), 0) << reason;
    }
    // Qt reports a plain click as Trigger. The answer must be waiting before the click, which
    // opens the prompt and returns after it has closed.
    prompt.type(kPassword);
    controller->TrayIcon1MouseUp(QSystemTrayIcon::Trigger);
    EXPECT_EQ(prompt.left(), 0);
    EXPECT_TRUE(mainForm()->isVisible());
}

TEST_F(Tray, WhileLockedTheTitleOnlyBeepsAndTheEndStillSaves)
{
    writeAppData(tmp.path(), kPassword);
    PromptScript prompt;
    prompt.cancel();
    start();
    int aboutBoxes = 0;
    QObject::connect(mainForm(), &TFormQuillet3::aboutRequested, [&] { ++aboutBoxes; });
    // Removes the beep of the cancelled start, so the one counted below belongs to the menu title.
    DialogService::script().clear();
    controller->PopupMenuTrayTitle->trigger();
    EXPECT_EQ(aboutBoxes, 0);
    EXPECT_EQ(beeps(), 1);

    // The change is made directly in the store, as the locked window cannot be used for it.
    store->ClientDataSet1->Edit();
    store->ClientDataSet1TITLE->SetAsString(QStringLiteral("saved while locked"));
    store->ClientDataSet1->Post();
    bool ended = false;
    QObject::connect(controller.get(), &TFormController::ended, [&] { ended = true; });
    controller->PopupMenuTrayTerminate->trigger();
    // Checked without waiting: with no file operation under way, the end is complete when the
    // trigger returns.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(store->GetModifyFlag(0));
    // A second data module reads the file from disk, so the test cannot pass on what the first one
    // still holds in memory.
    TDataModuleQuillet3 reread;
    reread.ClientDataSet1->LoadFromFile(path("Quillet3.cds"));
    EXPECT_TRUE(reread.ClientDataSet1->Locate(QStringLiteral("TITLE"), QStringLiteral("saved while locked")));
}

TEST_F(Tray, UnlockedTheTitleOpensTheAboutBoxAndOpenShows)
{
    writeAppData(tmp.path());
    start();
    int aboutBoxes = 0;
    QObject::connect(mainForm(), &TFormQuillet3::aboutRequested, [&] { ++aboutBoxes; });
    mainForm()->hide();
    controller->N5->trigger();
    EXPECT_TRUE(mainForm()->isVisible());
    // The about box itself is answered by its own tests; here only that the request reaches it.
    QTimer::singleShot(0, [] {
        // The timer is set before the title is triggered because it has to fire inside the modal
        // box's loop; set afterwards, it would come too late to close the box. If no modal box is
        // open, it does nothing.
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    controller->PopupMenuTrayTitle->trigger();
    EXPECT_EQ(aboutBoxes, 1);
}

// ---------------------------------------------------------------- close query

class CloseQuery : public ControllerTest
{
};

TEST_F(CloseQuery, OnlyCloseModeClosesAndThenDataGoesBeforeSettings)
{
    writeAppData(tmp.path());
    start();
    QStringList order;
    // Both lists are filled by the actions themselves, so the order seen is the order in which the
    // saves were started.
    QObject::connect(mainForm()->ActionCheckpoint, &QAction::triggered, [&] { order << "data"; });
    QObject::connect(mainForm()->ActionSaveBaseSettings, &QAction::triggered, [&] { order << "settings"; });
    bool ended = false;
    QObject::connect(controller.get(), &TFormController::ended, [&] { ended = true; });

    // Close mode is not set yet, so the controller refuses, and neither this nor closing the
    // window may save, end the program or show a dialog.
    EXPECT_FALSE(controller->close()) << "a close from anywhere else is refused";
    mainForm()->close();
    EXPECT_FALSE(mainForm()->isVisible()) << "the window's close box only hides";
    EXPECT_TRUE(order.isEmpty());
    EXPECT_FALSE(ended);
    EXPECT_TRUE(shownTexts().isEmpty()) << "refused silently";

    // This is what turns close mode on: data is saved, then settings, and the query answers true
    // without emitting ended.
    EXPECT_TRUE(controller->QueryEndSession()) << "the end of the session agrees after saving";
    EXPECT_EQ(order, (QStringList {"data", "settings"}));
    EXPECT_TRUE(controller->CloseMode());
    EXPECT_FALSE(ended) << "the session manager ends the program, not the query";
}

// ---------------------------------------------------------------- no tray

class NoTray : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Must follow the base SetUp, which sets it to true, and come before start(), so that the
        // controller is built without a tray.
        context.trayAvailable = false;
    }
};

TEST_F(NoTray, CloseMinimisesAndTheShowRequestRestores)
{
    writeAppData(tmp.path());
    start();
    ASSERT_TRUE(mainForm()->isVisible());
    // Both ways of closing must end the same, and the show request undoes the first before the
    // second is tried.
    for (const char *how : {"close box", "閉じる"}) {
        if (QByteArray(how) == "close box")
            mainForm()->close();
        else
            mainForm()->ActionHide->trigger();
        // Qt counts a minimised window as visible, so both checks are needed to tell minimised
        // from hidden.
        EXPECT_TRUE(mainForm()->isVisible()) << how;
        EXPECT_TRUE(mainForm()->isMinimized()) << how;
        controller->ActionShowAppExecute();
        EXPECT_FALSE(mainForm()->isMinimized()) << how;
    }
    auto *terminate = mainForm()->PopupMenuWindow->findChild<QAction *>(QStringLiteral("PopupMenuTerminate"));
    ASSERT_NE(terminate, nullptr);
    EXPECT_TRUE(terminate->isVisible()) << "the window menu offers the end instead of the tray";
}

TEST_F(NoTray, ALockedWindowRestoredFromTheTaskBarAsksFirst)
{
    writeAppData(tmp.path(), kPassword);
    PromptScript prompt;
    prompt.cancel();
    start();
    EXPECT_TRUE(mainForm()->isMinimized()) << "a cancelled start leaves the window reachable";

    bool minimisedWhileAsking = false;
    // Records the window's state while the prompt is open: the contents must not be on view before
    // the password is given.
    prompt.inside([&](TFormValidateWakeup *) { minimisedWhileAsking = mainForm()->isMinimized(); }, kPassword);
    mainForm()->showNormal(); // as the window manager does for a click in the task bar
    // The restore is noticed through events, so the prompt may open only once the event loop runs;
    // the wait provides that loop. left() reaches 0 as soon as the answer is taken, which is why
    // the restored window is waited for separately below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.left() == 0; }));
    EXPECT_TRUE(minimisedWhileAsking);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mainForm()->isMinimized(); }));
    EXPECT_TRUE(controller->Validated());
}

TEST_F(NoTray, WithATrayTheWindowMenuHasNoEnd)
{
    // Undoes this group's setting before the start, as the counterpart to the tests above.
    context.trayAvailable = true;
    writeAppData(tmp.path());
    start();
    auto *terminate = mainForm()->PopupMenuWindow->findChild<QAction *>(QStringLiteral("PopupMenuTerminate"));
    ASSERT_NE(terminate, nullptr);
    EXPECT_FALSE(terminate->isVisible());
    mainForm()->ActionHide->trigger();
    EXPECT_FALSE(mainForm()->isVisible());
}

TEST_F(Tray, TheEndAskedForWhileTheDataIsReadWaitsForItAndSavesNothingDiscarded)
{
    writeAppData(tmp.path());
    start();
    ASSERT_TRUE(mainForm()->isVisible());
    // The bytes as they are before the change, kept for an exact comparison at the end.
    const QByteArray before = [&] {
        QFile f(path("Quillet3.cds"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Delivered by the loop that waits for the files to be read.
    changeTitleAndEndFromTheTrayInTheNextLoop(QStringLiteral("discarded"));
    DialogService::script().clear();
    // Discarding asks for confirmation, so the answer has to be ready before the action is
    // triggered.
    DialogService::script().queueAnswer(mrYes); // "変更を破棄します。"
    mainForm()->ActionCancelUpdate->trigger();
    // The request did arrive during the read but was held back; the end itself comes later, from
    // the event loop the next line runs.
    EXPECT_FALSE(endedMeanwhile);
    QTRY_VERIFY(ended);
    EXPECT_FALSE(store->GetModifyFlag(0));
    QFile f(path("Quillet3.cds"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An end that saved the discarded title would alter these bytes.
    EXPECT_EQ(f.readAll(), before) << "the discarded change is never saved";
}

TEST_F(Tray, TheEndAskedForWhileTheDataIsWrittenWaitsForTheSaveAndEndsWithItsChange)
{
    writeAppData(tmp.path());
    start();
    ASSERT_TRUE(mainForm()->isVisible());
    // Delivered by the loop that waits for the files to be written.
    changeTitleAndEndFromTheTrayInTheNextLoop(QStringLiteral("saved before the end"));
    // Makes sure there is something to write, since the test depends on the save and its waiting
    // loop.
    ASSERT_TRUE(store->GetModifyFlag(0));
    DialogService::script().clear();
    mainForm()->ActionCheckpoint->trigger();
    EXPECT_FALSE(endedMeanwhile);
    EXPECT_TRUE(mainForm()->LastCheckpointSucceeded());
    QTRY_VERIFY(ended);
    // Ending straight after a save must not ask or report anything; the texts are printed when it
    // does.
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(store->GetModifyFlag(0));

    // Reads the file into a table of its own, so the titles come from disk and not from the
    // running store.
    const std::unique_ptr<TClientDataSet> saved = TDataModuleQuillet3::NewEntryTable();
    saved->LoadFromFile(path("Quillet3.cds"));
    QStringList titles;
    for (saved->First(); !saved->Eof(); saved->Next())
        titles << saved->FieldByName(QStringLiteral("TITLE"))->AsString();
    // The file holds three records that all began as "gen 0", and only the current one was
    // renamed, so the new title is searched for at any position.
    EXPECT_TRUE(titles.contains(QStringLiteral("saved before the end"))) << titles.join(QLatin1Char('|')).toStdString();
}
