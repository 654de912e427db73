// A copied password leaves the clipboard again: after the set seconds when the clipboard still
// holds it, at once when the program ends, never when the user has copied something else since.
// The status bar counts the seconds down. IDs and e-mail addresses stay. The option is saved to
// and read from the settings file. The tests count seconds of 20 ms, and prove that a countdown
// would have run out by one of their own that ran out after it.

#include "ClipboardWiper.h"
#include "Shell.h"
#include "TIniFile.h"
#include "UiFixture.h"
#include "UnitSetupOptions.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("s3cret password");
// What the status panel shows in place of the password; the countdown text is appended to it.
const QString kMask = QStringLiteral("********");

class ClipboardClear : public MainWindowTest
{
protected:
    ScriptedServices shell {ScriptedServices::Shell};

    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDataFile({{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("Site"), true}});
        startWithEntry();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void startWithEntry()
    {
        start();
        form->show();
        form->ClipboardWiper1->setSecondLength(20ms);
        select(QStringLiteral("Site"));
        store->ClientDataSet1->Edit();
        store->ClientDataSet1LOGINID->SetAsString(QStringLiteral("user01"));
        store->ClientDataSet1EMAIL->SetAsString(QStringLiteral("me@example.jp"));
        store->ClientDataSet1URL->SetAsString(QStringLiteral("https://example.com/login"));
        store->ClientDataSet1PASSWORD->SetText(kPassword);
        store->ClientDataSet1->Post();
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    QString panel2() const { return form->StatusPanelText(2); }
    // Lets a countdown of the given seconds, started before, run out: a wiper of the test's own
    // counts one second more, with seconds of the same length, on a clipboard nobody touches. Its
    // end proves the time has passed; a change of the clipboard ends it at once.
    static void letACountdownPass(int seconds)
    {
        ClipboardWiper probe;
        probe.setSecondLength(20ms);
        QSignalSpy ended(&probe, &ClipboardWiper::finished);
        probe.arm(QStringLiteral("never on the clipboard"), seconds + 1);
        ASSERT_TRUE(ended.wait(10000));
    }
};

} // namespace

TEST_F(ClipboardClear, ACopiedPasswordStillThereIsClearedWhenTheSecondsAreUp)
{
    // Five counted seconds are 5 * 20 = 100 ms of real time.
    form->pClearClipboardSeconds = 5;
    QTest::mouseClick(form->BtnPassword, Qt::LeftButton);
    EXPECT_EQ(clipboardText(), kPassword);
    EXPECT_EQ(panel2(), kMask + QStringLiteral("  (5秒後に消去)"));
    // Each number stays up for about 20 ms, so the panel is polled instead of read after a fixed
    // sleep. The 2000 ms are a ceiling for slow machines, not the expected time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel2() == kMask + QStringLiteral("  (3秒後に消去)"); }, 2000))
        << "the panel counts down: " << panel2().toStdString();
    EXPECT_EQ(clipboardText(), kPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboardText().isEmpty(); }, 2000));
    EXPECT_EQ(panel2(), QString()) << "an empty clipboard, no countdown";
}

TEST_F(ClipboardClear, EveryWayAPasswordIsCopiedCounts)
{
    form->pClearClipboardSeconds = 2;
    // The expected cipher text is read while this table is built, before any way has run.
    const struct
    {
        const char *way;
        std::function<void()> copy;
        QString copied;
    } ways[] = {
        {"password button", [&] { QTest::mouseClick(form->BtnPassword, Qt::LeftButton); }, kPassword},
        {"double click on the entry, which opens the site",
            [&] {
                // visualItemRect gives viewport coordinates, so the clicks must go to the viewport
                // and not to the tree widget itself.
                const QRect rect = form->TreeView1->visualItemRect(nodeByTitle(QStringLiteral("Site")));
                QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
                QTest::mouseDClick(form->TreeView1->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            },
            kPassword},
        {"URL button", [&] { QTest::mouseClick(form->BtnURL, Qt::LeftButton); }, kPassword},
        {"Ctrl+password button: the cipher text", [&] { QTest::mouseClick(form->BtnPassword, Qt::LeftButton, Qt::ControlModifier); },
            store->ClientDataSet1PASSWORD->AsString()},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // The round before left the clipboard empty. Starting from a known other text shows that
        // this way did the copying.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        way.copy();
        ASSERT_EQ(clipboardText(), way.copied);
        // Checked right after the copy, so a failure here tells a countdown that was not started
        // from one that did not finish.
        EXPECT_TRUE(form->ClipboardWiper1->isArmed());
        EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText().isEmpty(); }, 2000));
    }
}

TEST_F(ClipboardClear, WhatTheUserCopiedSinceIsKept)
{
    form->pClearClipboardSeconds = 3;
    QTest::mouseClick(form->BtnPassword, Qt::LeftButton);
    QGuiApplication::clipboard()->setText(QStringLiteral("copied by the user elsewhere"));
    EXPECT_FALSE(form->ClipboardWiper1->isArmed()) << "the countdown ends with the clipboard changing hands";
    EXPECT_EQ(panel2(), kMask) << "the panel keeps its mask, without a countdown";
    letACountdownPass(3);
    EXPECT_EQ(clipboardText(), QStringLiteral("copied by the user elsewhere"));

    // Copied again and then replaced by the program's own copy of the ID: the ID stays.
    QTest::mouseClick(form->BtnPassword, Qt::LeftButton);
    QTest::mouseClick(form->BtnID, Qt::LeftButton);
    EXPECT_EQ(panel2(), QStringLiteral("user01"));
    letACountdownPass(3);
    EXPECT_EQ(clipboardText(), QStringLiteral("user01"));
}

TEST_F(ClipboardClear, IdsAndEmailAddressesAreNotCleared)
{
    form->pClearClipboardSeconds = 1;
    QTest::mouseClick(form->BtnID, Qt::LeftButton);
    EXPECT_FALSE(form->ClipboardWiper1->isArmed());
    EXPECT_EQ(panel2(), QStringLiteral("user01"));
    letACountdownPass(1);
    EXPECT_EQ(clipboardText(), QStringLiteral("user01"));
    QTest::mouseClick(form->BtnEMail, Qt::LeftButton);
    letACountdownPass(1);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.jp"));
}

TEST_F(ClipboardClear, TheEndOfTheProgramClearsAPasswordStillThere)
{
    // 300 counted seconds are 6 s here, so the countdown can't be what empties the clipboard;
    // destroying the form must do it.
    form->pClearClipboardSeconds = 300;
    QTest::mouseClick(form->BtnPassword, Qt::LeftButton);
    ASSERT_EQ(clipboardText(), kPassword);
    form.reset();
    EXPECT_EQ(clipboardText(), QString());

    // Replaced by the user before the end: kept.
    startWithEntry();
    QTest::mouseClick(form->BtnPassword, Qt::LeftButton);
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    form.reset();
    EXPECT_EQ(clipboardText(), QStringLiteral("mine"));
}

TEST_F(ClipboardClear, SwitchedOffTheClipboardIsLeftAsBefore)
{
    form->pClearClipboard = false;
    form->pClearClipboardSeconds = 1;
    QTest::mouseClick(form->BtnPassword, Qt::LeftButton);
    EXPECT_EQ(panel2(), kMask);
    letACountdownPass(1);
    EXPECT_EQ(clipboardText(), kPassword);
    form.reset();
    EXPECT_EQ(clipboardText(), kPassword);
}

TEST_F(ClipboardClear, TheOptionIsSavedAndRestored)
{
    const QString ini = path(QStringLiteral("Quillet3.usi"));
    EXPECT_TRUE(form->pClearClipboard) << "on by default";
    EXPECT_EQ(form->pClearClipboardSeconds, 30);

    // Changed in the options dialog and saved.
    QTimer::singleShot(0, [&] {
        // The dialog runs inside trigger() below, which does not return until it is closed. This
        // code therefore has to be queued beforehand and runs from the dialog's own event loop.
        auto *dialog = TFormSetupOptions::Instance();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->cbClearClipboard->isChecked());
        EXPECT_EQ(dialog->seClearClipboardSeconds->value(), 30);
        EXPECT_EQ(dialog->seClearClipboardSeconds->minimum(), 10);
        EXPECT_EQ(dialog->seClearClipboardSeconds->maximum(), 300);
        // The first click switches the option off and must disable the seconds; the second
        // switches it on again so that they can be typed.
        dialog->cbClearClipboard->click();
        EXPECT_FALSE(dialog->seClearClipboardSeconds->isEnabled());
        dialog->cbClearClipboard->click();
        // Selecting the old value lets the typed 45 replace the 30 instead of joining it.
        dialog->seClearClipboardSeconds->selectAll();
        QTest::keyClicks(dialog->seClearClipboardSeconds, QStringLiteral("45"));
        dialog->BtnSave->click();
    });
    form->ActionSetupOptions->trigger();
    EXPECT_EQ(form->pClearClipboardSeconds, 45);
    {
        const TIniFile file(ini);
        // The default passed is empty, so a key missing from the file fails the comparison instead
        // of passing as a default.
        EXPECT_EQ(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("ClearClipboard"), {}), QStringLiteral("1"));
        EXPECT_EQ(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("ClearClipboardSeconds"), {}),
            QStringLiteral("45"));
    }

    // Read at the next start.
    form.reset();
    start();
    EXPECT_TRUE(form->pClearClipboard);
    EXPECT_EQ(form->pClearClipboardSeconds, 45);

    // Switched off in the dialog.
    QTimer::singleShot(0, [&] {
        auto *dialog = TFormSetupOptions::Instance();
        ASSERT_NE(dialog, nullptr);
        // The option is on at this point, so one click switches it off. The 45 seconds must
        // survive that, as checked after the restart.
        dialog->cbClearClipboard->click();
        dialog->BtnSave->click();
    });
    form->ActionSetupOptions->trigger();
    form.reset();
    start();
    EXPECT_FALSE(form->pClearClipboard);
    EXPECT_EQ(form->pClearClipboardSeconds, 45);

    // Out of range by hand: held to 10..300.
    for (const auto &[written, read] : {std::pair {"3", 10}, std::pair {"9999", 300}, std::pair {"x", 30}}) {
        // Written before the restart because the options are read at start. 3 is raised to 10,
        // 9999 is cut to 300, and x, which is no number, gives the default of 30. The check also
        // needs the old form to go without writing its own value back.
        TIniFile(ini).WriteString(QStringLiteral("OPTIONS"), QStringLiteral("ClearClipboardSeconds"), QString::fromLatin1(written));
        form.reset();
        start();
        EXPECT_EQ(form->pClearClipboardSeconds, read) << written;
    }
}

// Uses the wiper without a main window, so clipboard ownership is tested apart from buttons and
// status panel.
TEST(ClipboardWiperAlone, OnlyItsOwnTextIsCleared)
{
    ClipboardWiper wiper;
    wiper.setSecondLength(10ms);
    QGuiApplication::clipboard()->setText(QStringLiteral("secret"));
    // The text is on the clipboard before arm is called; arm is told what to watch for, and
    // stillOurs compares with what is there.
    wiper.arm(QStringLiteral("secret"), 2);
    EXPECT_TRUE(wiper.stillOurs());
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    EXPECT_FALSE(wiper.isArmed());
    // The result tells whether something was wiped. After a change of hands it must be false and
    // leave the other text alone.
    EXPECT_FALSE(wiper.wipeNow());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("other"));
    wiper.arm(QString(), 2);
    EXPECT_FALSE(wiper.isArmed()) << "an empty password is nothing to take off";
}
