/*
 * Checks message boxes, file prompts, colour picks and beeps, mostly in scripted mode: a call
 * returns at once with a queued answer, or a default when the queue is empty, and the request is
 * recorded for the test to inspect. The recorded geometry is that of a box really laid out, so
 * placement can be checked without showing one. RealDialogTest turns scripting off; there the call
 * blocks in the box's modal loop, and a timer armed beforehand answers from inside it.
 */
#include "DialogService.h"
#include "WidgetFixture.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <functional>

namespace {

// No call here passes a title, so the boxes must come up with this one by themselves.
const QString kTitle = QStringLiteral("Quillet v.3.7");

class DialogServiceTest : public ScriptedTest
{
protected:
    QWidget owner;

    // Waits for exposure because the frame size is reliable only once the window is on screen. A
    // failed ASSERT here leaves just this helper; the calling test carries on.
    void placeOwner(int x, int y, int w, int h)
    {
        owner.setGeometry(x, y, w, h);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }

    // Needs at least one recorded dialog, since constLast() must not be called on an empty list.
    const ShownDialog &last() const { return DialogService::script().dialogs().constLast(); }
};

TEST_F(DialogServiceTest, EachKindGetsItsButtonsAndACautiousDefaultAnswer)
{
    // The unanswered field is the result expected when nothing is queued: No for a question, OK
    // where that is the sole button.
    struct Case
    {
        TMsgDlgType kind;
        TMsgDlgButtons buttons;
        TModalResult unanswered;
    };
    const Case cases[] = {
        {mtConfirmation, mbYes | mbNo, mrNo},
        {mtWarning, mbOK, mrOk},
        {mtError, mbOK, mrOk},
        {mtInformation, mbOK, mrOk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        const QString text = QStringLiteral("変更を破棄します。 %1").arg(int(c.kind));
        EXPECT_EQ(MessageDlgOnForm(nullptr, text, c.kind, poScreenCenter), c.unanswered);
        EXPECT_EQ(last().kind, c.kind);
        EXPECT_EQ(last().buttons, c.buttons);
        EXPECT_EQ(last().text, text);
        EXPECT_EQ(last().title, kTitle);
        EXPECT_EQ(last().result, c.unanswered);
    }
    EXPECT_EQ(DialogService::script().dialogs().size(), 4);
}

TEST_F(DialogServiceTest, QueuedAnswersAreGivenInOrderThenTheDefaultAgain)
{
    // Both message functions draw on the same queue. The first three calls use it up; after that
    // the default depends on the buttons, No for Yes/No (q4) and Cancel for OK/Cancel (q5).
    DialogService::script().queueAnswer(mrYes);
    DialogService::script().queueAnswer(mrNo);
    DialogService::script().queueAnswer(mrOk);
    EXPECT_EQ(MessageDlgOnForm(nullptr, QStringLiteral("q1"), mtConfirmation, poScreenCenter), mrYes);
    EXPECT_EQ(MessageDlgOnForm(nullptr, QStringLiteral("q2"), mtConfirmation, poScreenCenter), mrNo);
    EXPECT_EQ(MessageDlg(nullptr, QStringLiteral("q3"), mtConfirmation, mbOK | mbCancel), mrOk);
    EXPECT_EQ(MessageDlgOnForm(nullptr, QStringLiteral("q4"), mtConfirmation, poScreenCenter), mrNo);
    EXPECT_EQ(MessageDlg(nullptr, QStringLiteral("q5"), mtConfirmation, mbOK | mbCancel), mrCancel);
    EXPECT_EQ(last().buttons, mbOK | mbCancel);
}

TEST_F(DialogServiceTest, CentredOverTheOwnerWithDivisionsTruncatedTowardZero)
{
    const QString text = QStringLiteral("ﾉｰﾄﾞ名を入力してください。");
    // This owner is meant to be larger than the box, so the differences halved below are positive.
    placeOwner(100, 80, 641, 481);
    MessageDlgOnForm(&owner, text, mtWarning, poOwnerFormCenter);
    const QRect big = last().geometry;
    // These minimums keep the second owner's size positive after 101 and 51 pixels are taken off
    // the box's width and height.
    ASSERT_GT(big.width(), 120);
    ASSERT_GT(big.height(), 60);
    const QRect frame = owner.frameGeometry();
    EXPECT_EQ(big.left(), frame.left() + (frame.width() - big.width()) / 2);
    EXPECT_EQ(big.top(), frame.top() + (frame.height() - big.height()) / 2);

    // A window smaller than the box by an odd number of pixels: the half is truncated toward
    // zero (-50), not rounded down (-51).
    const QSize frameExtra = owner.frameGeometry().size() - owner.size();
    // setGeometry() takes the size without the frame, but centring uses the frame. Subtracting the
    // frame's extra makes the outer size exactly 101 by 51 less than the box.
    placeOwner(300, 200, big.width() - 101 - frameExtra.width(), big.height() - 51 - frameExtra.height());
    ASSERT_EQ(owner.frameGeometry().size(), big.size() - QSize(101, 51));
    MessageDlgOnForm(&owner, text, mtWarning, poOwnerFormCenter);
    const QRect small = last().geometry;
    ASSERT_EQ(small.size(), big.size());
    EXPECT_EQ(small.left(), owner.frameGeometry().left() - 50);
    // Vertically -51 / 2 gives -25, where rounding down would give -26.
    EXPECT_EQ(small.top(), owner.frameGeometry().top() - 25);
}

TEST_F(DialogServiceTest, TheRecordedSizeIsTheLaidOutBox)
{
    MessageDlgOnForm(nullptr, QStringLiteral("一行"), mtInformation, poScreenCenter);
    const QSize oneLine = last().geometry.size();
    MessageDlgOnForm(nullptr, QStringLiteral("一行\n二行\n三行"), mtInformation, poScreenCenter);
    const QSize threeLines = last().geometry.size();
    // Thirty repeats without a line break must widen the box, while the line breaks above must
    // make it taller.
    MessageDlgOnForm(nullptr, QStringLiteral("一行").repeated(30), mtInformation, poScreenCenter);
    const QSize longLine = last().geometry.size();
    EXPECT_GT(threeLines.height(), oneLine.height());
    EXPECT_GT(longLine.width(), oneLine.width());
}

TEST_F(DialogServiceTest, ScreenCentreAndThePlainBox)
{
    ShowMessage(QStringLiteral("起動パスワードが設定されていません。"));
    const ShownDialog shown = last();
    EXPECT_EQ(shown.kind, mtCustom);
    EXPECT_EQ(shown.buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(shown.title, kTitle);
    EXPECT_EQ(shown.text, QStringLiteral("起動パスワードが設定されていません。"));
    EXPECT_EQ(shown.result, mrOk);
    // The whole screen is the reference, not the area left free by panels.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(shown.geometry.left(), screen.left() + (screen.width() - shown.geometry.width()) / 2);
    EXPECT_EQ(shown.geometry.top(), screen.top() + (screen.height() - shown.geometry.height()) / 2);
}

TEST_F(DialogServiceTest, BeepsAreCounted)
{
    MessageBeep();
    MessageBeep();
    EXPECT_EQ(DialogService::script().beepCount(), 2);
    DialogService::script().clear();
    EXPECT_EQ(DialogService::script().beepCount(), 0);
}

TEST_F(DialogServiceTest, FilePromptsAnswerFromTheQueueAndAreRecorded)
{
    // One name is queued for two prompts, so the save prompt gets it and the open prompt returns
    // an empty string, as if cancelled. Both are recorded, and the open prompt also accepts a null
    // filter index.
    DialogService::script().queueFileName(QStringLiteral("/data/export.csv"));
    int index = 2;
    const QStringList filters {QStringLiteral("*.csv"), QStringLiteral("*.xml")};
    EXPECT_EQ(PromptForSaveFileName(nullptr, QStringLiteral("テキストデータとして保存"), QStringLiteral("/data"), {},
                  filters, &index, QStringLiteral("xml")),
        QStringLiteral("/data/export.csv"));
    EXPECT_TRUE(PromptForOpenFileName(nullptr, QStringLiteral("開く"), {}, {}, filters, nullptr).isEmpty());

    const QList<ShownFileDialog> &shown = DialogService::script().fileDialogs();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].save);
    EXPECT_EQ(shown[0].title, QStringLiteral("テキストデータとして保存"));
    EXPECT_EQ(shown[0].folder, QStringLiteral("/data"));
    EXPECT_EQ(shown[0].filters, filters);
    EXPECT_EQ(shown[0].filterIndex, 2);
    EXPECT_EQ(shown[0].defaultSuffix, QStringLiteral("xml"));
    EXPECT_FALSE(shown[1].save);
}

TEST_F(DialogServiceTest, ColourPickChangesTheColourOnlyWhenConfirmed)
{
    QColor color(Qt::white);
    DialogService::script().queueColor(QColor(Qt::red));
    // An empty optional queues a cancelled pick, which must leave the colour alone.
    DialogService::script().queueColor(std::nullopt);
    EXPECT_TRUE(PickColor(nullptr, color));
    EXPECT_EQ(color, QColor(Qt::red));
    EXPECT_FALSE(PickColor(nullptr, color));
    EXPECT_FALSE(PickColor(nullptr, color)); // nothing queued: cancelled
    EXPECT_EQ(color, QColor(Qt::red));
    // Each request records the colour passed in, before any change: white first, then the red
    // chosen by the first pick twice.
    EXPECT_EQ(
        DialogService::script().colorRequests(), (QList<QColor> {QColor(Qt::white), QColor(Qt::red), QColor(Qt::red)}));
}

// Real boxes, answered from inside their own modal loop.
class RealDialogTest : public DialogServiceTest
{
protected:
    void SetUp() override
    {
        DialogServiceTest::SetUp();
        DialogService::script().setScripted(false);
    }
    // Without this, later tests would open real boxes and block with nobody to answer them.
    void TearDown() override { DialogService::script().setScripted(true); }

    // Must be called before the function that opens the box, because that call does not return
    // until the box closes. The timer fires inside the modal loop and, if no message box is active
    // yet, arms itself again 10 ms later. The answer has to close the box, and anything it
    // captures by reference must outlive the wait. One call serves one box.
    static void answerNextBox(std::function<void(QMessageBox *)> answer)
    {
        QTimer::singleShot(10, [answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                answer(box);
            else
                answerNextBox(answer);
        });
    }

    // Compares the full caption, including any mnemonic, and returns null when no button matches.
    static QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
    {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};

TEST_F(RealDialogTest, ARealConfirmationIsPlacedOverItsOwnerAndAnswersYes)
{
    placeOwner(120, 90, 700, 500);
    // A scripted run with the same owner and text yields the expected position, which the real box
    // is then compared with.
    DialogService::script().setScripted(true);
    MessageDlgOnForm(&owner, QStringLiteral("削除しますか？"), mtConfirmation, poOwnerFormCenter);
    const QRect expected = last().geometry;
    DialogService::script().setScripted(false);

    QPoint shownAt;
    QStringList captions;
    QString title;
    answerNextBox([&](QMessageBox *box) {
        shownAt = box->pos();
        title = box->windowTitle();
        for (QAbstractButton *button : box->buttons())
            captions << button->text();
        // If the button is missing the box is rejected, so the test fails on its result instead of
        // hanging.
        if (QAbstractButton *yes = buttonWithText(box, QStringLiteral("はい")))
            yes->click();
        else
            box->reject();
    });
    EXPECT_EQ(MessageDlgOnForm(&owner, QStringLiteral("削除しますか？"), mtConfirmation, poOwnerFormCenter), mrYes);
    EXPECT_EQ(shownAt, expected.topLeft());
    EXPECT_EQ(title, kTitle);
    // Sorted because the order of the buttons varies with the platform's style.
    captions.sort();
    EXPECT_EQ(captions, (QStringList {QStringLiteral("いいえ"), QStringLiteral("はい")}));
}

TEST_F(RealDialogTest, EscapeOnARealBoxGivesTheCautiousAnswer)
{
    // Escape must give the same results as an unanswered scripted box: Cancel for OK/Cancel and No
    // for Yes/No.
    answerNextBox([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(MessageDlg(nullptr, QStringLiteral("ﾙｰﾙを復元"), mtConfirmation, mbOK | mbCancel), mrCancel);
    answerNextBox([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(MessageDlgOnForm(nullptr, QStringLiteral("置換します"), mtConfirmation, poScreenCenter), mrNo);
}

} // namespace
