/*
 * Drives the data-aware text controls TDBEdit and TDBMemo with simulated keys and checks what
 * reaches the table behind them. Typed text goes through three stages: it waits in the control, is
 * written to the field on Return in a TDBEdit, on leaving the control or when the table asks for
 * it, and lands in the row on Post. The tests stop at each stage and compare the control's text,
 * its modified flag, the field's value and the table's state. Fixtures bind a control to the
 * shared three-row table, and typing tests need the window active and the control focused first.
 */
#include "QuilletError.h"
#include "TDBEdit.h"
#include "TDBMemo.h"
#include "TField.h"
#include "WidgetFixture.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The window owns the controls, so the raw pointers are never deleted here. It is the last member
// the base declares and so is destroyed first, taking the controls down while the source and table
// they are bound to still exist.
class TDBEditTest : public DataWidgetTest
{
protected:
    TDBEdit *edit = nullptr;
    QLineEdit *elsewhere = nullptr;

    void SetUp() override
    {
        // The base fills the table and connects the source first, so the edit has a current row to
        // show as soon as it is bound: "alpha", even before the window is visible.
        DataWidgetTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        edit = new TDBEdit(&window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(elsewhere);
        edit->SetDataSource(&source);
        edit->SetDataField(QStringLiteral("NAME"));
    }

    // Leaves the whole text selected, so the first key typed replaces "alpha" instead of adding to
    // it. A failed ASSERT ends only this helper; the calling test runs on.
    void focusEdit()
    {
        showWindow();
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
    }
};

TEST_F(TDBEditTest, ShowsTheCurrentRowAndStaysQuietWhileControlsAreDisabled)
{
    EXPECT_EQ(edit->text(), QStringLiteral("alpha"));
    table.Next();
    EXPECT_EQ(edit->text(), QStringLiteral("beta"));
    table.DisableControls();
    // The table is now on row 3, but the edit must go on showing row 2 until EnableControls brings
    // it up to date in one step.
    table.Next();
    EXPECT_EQ(edit->text(), QStringLiteral("beta"));
    table.EnableControls();
    EXPECT_EQ(edit->text(), QStringLiteral("gamma"));
}

TEST_F(TDBEditTest, JapaneseTextReachesTheFieldOnPost)
{
    focusEdit();
    typeText(edit, QStringLiteral("日本語ﾃｷｽﾄ"));
    // The edit still has the focus and no Return was pressed, so Post itself has to collect the
    // pending text.
    table.Post();
    EXPECT_EQ(nameAt(0), QStringLiteral("日本語ﾃｷｽﾄ"));
}

// Return writes what was typed, as leaving does; the row stays in edit state.
TEST_F(TDBEditTest, ReturnWritesTheField)
{
    focusEdit();
    QTest::keyClicks(edit, "delta");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(name->AsString(), QStringLiteral("delta"));
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(TDBEditTest, AnIntegerFieldRefusesOtherKeys)
{
    focusEdit();
    edit->SetDataField(QStringLiteral("ID"));
    // The edit now shows "1" from the new field. Selecting it lets "-7" replace it later, which
    // also relies on the refused "x" leaving the selection alone; otherwise the digits would join
    // the old "1".
    edit->selectAll();
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(DialogService::script().beepCount(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    // A refused key must not even start an edit, so the row stays untouched.
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    QTest::keyClicks(edit, "-7");
    table.Post();
    EXPECT_EQ(id->AsInteger(), -7);
}

// The capacity counts bytes of the ANSI code page, not characters: the edit lets the user type
// on, and shows what the field kept once it is written.
TEST_F(TDBEditTest, TheFieldCutsAtItsByteCapacity)
{
    focusEdit();
    typeText(edit, QString(15, QChar(0x3042))); // 15 × あ, 30 bytes in CP932
    EXPECT_EQ(edit->text().size(), 15);
    table.Post();
    // NAME is defined with size 20: at two bytes each, 10 of the 15 characters fit and the last
    // five are dropped.
    EXPECT_EQ(nameAt(0), QString(10, QChar(0x3042)));
    EXPECT_EQ(edit->text(), QString(10, QChar(0x3042)));
}

class TDBMemoTest : public DataWidgetTest
{
protected:
    TDBMemo *memo = nullptr;

    void SetUp() override
    {
        DataWidgetTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        memo = new TDBMemo(&window);
        layout->addWidget(memo);
        memo->SetDataSource(&source);
        memo->SetDataField(QStringLiteral("NOTE"));
        showWindow();
        memo->setFocus();
        // Typed keys then extend the stored note rather than going in front of it.
        memo->moveCursor(QTextCursor::End);
    }
};

// Return is a line of the memo, not the end of the edit.
TEST_F(TDBMemoTest, LinesTypedSurviveAScroll)
{
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "more");
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    // Scrolling posts the pending text before the memo loads row 2. The stored note had no line
    // end, so the new one is kept as a bare \n.
    table.Next();
    EXPECT_EQ(table.FieldValueAt(0, note).toString(), QStringLiteral("first\nmore"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("second"));
}

TEST_F(TDBMemoTest, ATextStoredWithCrLfKeepsItsLineEnds)
{
    table.Edit();
    note->SetAsString(QStringLiteral("line1\r\nline2"));
    table.Post();
    // The memo shows \n only, so the stored \r\n has to be restored on writing. The line added
    // below must get \r\n too, to match the rest of the text.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("line1\nline2"));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "line3");
    table.Post();
    EXPECT_EQ(note->AsString(), QStringLiteral("line1\r\nline2\r\nline3"));
}

// The same edits through real keys against both text controls of a field: TDBEdit on a string
// field, TDBMemo on a memo field. Tab leaves the control for a plain line edit after it.
enum class Control { Edit, Memo };

// Exactly one of edit and memo is set, according to the parameter, and control points to the same
// widget. Helpers test edit to pick the branch, since the calls they need are made through the
// concrete types.
class TextControlTest : public DataWidgetTest, public ::testing::WithParamInterface<Control>
{
protected:
    TDBEdit *edit = nullptr;
    TDBMemo *memo = nullptr;
    QWidget *control = nullptr;
    QLineEdit *elsewhere = nullptr;
    TField *field = nullptr;

    void SetUp() override
    {
        DataWidgetTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        if (GetParam() == Control::Edit) {
            control = edit = new TDBEdit(&window);
            field = name;
        } else {
            control = memo = new TDBMemo(&window);
            field = note;
        }
        // Built after the control because Qt's default tab order follows construction; this is
        // what makes Tab land here.
        elsewhere = new QLineEdit(&window);
        layout->addWidget(control);
        layout->addWidget(elsewhere);
        if (edit) {
            edit->SetDataSource(&source);
            edit->SetDataField(field->FieldName());
        } else {
            memo->SetDataSource(&source);
            memo->SetDataField(field->FieldName());
        }
    }

    QString shown() const { return edit ? edit->text() : memo->toPlainText(); }
    bool modified() const { return edit ? edit->Modified() : memo->Modified(); }
    void setReadOnly(bool readOnly) { edit ? edit->setReadOnly(readOnly) : memo->setReadOnly(readOnly); }
    QString fieldAt(int row) const { return table.FieldValueAt(row, field).toString(); }
    // Texts of the dialogs the script recorded, in order. Comparing the whole list also proves
    // that no further dialog appeared.
    QStringList messages() const
    {
        QStringList texts;
        for (const ShownDialog &dialog : DialogService::script().dialogs())
            texts << dialog.text;
        return texts;
    }

    // Clicked into, the caret at the end of the text.
    void focusAtEnd()
    {
        showWindow();
        // A memo takes mouse events on its viewport, not on the widget itself. The click leaves
        // the caret wherever it hit, hence the End key afterwards.
        QTest::mouseClick(edit ? static_cast<QWidget *>(edit) : memo->viewport(), Qt::LeftButton);
        ASSERT_TRUE(control->hasFocus());
        QTest::keyClick(control, Qt::Key_End);
    }
};

TEST_P(TextControlTest, WhatIsTypedWaitsInTheControlUntilAScrollPostsTheRow)
{
    const QString first = fieldAt(0), second = fieldAt(1);
    focusAtEnd();
    QTest::keyClicks(control, "zz");
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(field->AsString(), first) << "still only in the control";
    EXPECT_TRUE(modified());

    table.Next(); // the control keeps the focus: only the table's request collects the text
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(fieldAt(0), first + QStringLiteral("zz"));
    EXPECT_EQ(shown(), second);
    EXPECT_FALSE(modified());
}

TEST_P(TextControlTest, TabOutWritesTheFieldButDoesNotPost)
{
    const QString first = fieldAt(0);
    focusAtEnd();
    QTest::keyClick(control, Qt::Key_Backspace);
    QTest::keyClicks(control, "Z");
    QTest::keyClick(control, Qt::Key_Tab);
    ASSERT_TRUE(elsewhere->hasFocus());
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    // For the edit, "alpha" loses its last letter and gains a Z: "alphZ".
    const QString typed = first.chopped(1) + QStringLiteral("Z");
    EXPECT_EQ(field->AsString(), typed);
    EXPECT_EQ(shown(), typed);
    // The field was written but the row never posted, so Cancel can still restore the old value,
    // and the control must follow.
    table.Cancel();
    EXPECT_EQ(fieldAt(0), first);
    EXPECT_EQ(shown(), first);
}

TEST_P(TextControlTest, EscapeDropsWhatWasTyped)
{
    const QString first = fieldAt(0);
    focusAtEnd();
    QTest::keyClicks(control, " wrong");
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_EQ(shown(), first);
    EXPECT_FALSE(modified());
    // Leaving the control and scrolling are both occasions to write pending text; neither may
    // bring back what Escape dropped.
    QTest::keyClick(control, Qt::Key_Tab);
    table.Next();
    EXPECT_EQ(fieldAt(0), first);
}

TEST_P(TextControlTest, ReadOnlyRefusesEveryKindOfChange)
{
    const QString first = fieldAt(0);
    focusAtEnd();
    setReadOnly(true);
    // Return is included because in a memo it would insert a line.
    for (const Qt::Key key : {Qt::Key_Q, Qt::Key_Backspace, Qt::Key_Return})
        QTest::keyClick(control, key);
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);

    setReadOnly(false);
    // With the caret at the start, Delete turns "alpha" into "lpha". It must open the edit state
    // just as a typed character does.
    QTest::keyClick(control, Qt::Key_Home);
    QTest::keyClick(control, Qt::Key_Delete);
    EXPECT_EQ(shown(), first.mid(1));
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
}

TEST_P(TextControlTest, TypingIntoAnEmptyTableInsertsARow)
{
    while (!table.IsEmpty())
        table.Delete();
    focusAtEnd();
    QTest::keyClicks(control, "first");
    EXPECT_EQ(table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(shown(), QStringLiteral("first")) << "the insert did not wipe out the keys";
    table.Post();
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(fieldAt(0), QStringLiteral("first"));
}

TEST_P(TextControlTest, EditTextWhileFocusedDisplayTextOtherwise)
{
    const QString first = fieldAt(0);
    // Only the display form gets brackets, so the control's text tells which form it asked for:
    // "[alpha]" or "alpha".
    field->OnGetText = [](TField *, QString &text, bool display) {
        if (display)
            text = QStringLiteral("[%1]").arg(text);
    };
    table.First(); // show the row again through the handler
    EXPECT_EQ(shown(), QStringLiteral("[%1]").arg(first));
    focusAtEnd();
    EXPECT_EQ(shown(), first);
    QTest::keyClick(control, Qt::Key_Tab);
    EXPECT_EQ(shown(), QStringLiteral("[%1]").arg(first));
}

// A table that refuses the edit state refuses the key, and says why.
TEST_P(TextControlTest, ARefusedEditRefusesTheKey)
{
    const QString first = fieldAt(0);
    // Throws on each attempt to edit. The single message expected below shows that taking the
    // focus makes no attempt and the key makes just one.
    table.BeforeEdit = [](TClientDataSet *) { throw QuilletError(QStringLiteral("locked")); };
    focusAtEnd();
    QTest::keyClicks(control, "q");
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(messages(), QStringList {QStringLiteral("locked")});
}

// A field that refuses what was typed when the control is left: the error is shown, the text stays
// as typed, pending, and the focus comes back to it.
TEST_P(TextControlTest, ARefusedWriteKeepsTheTextAndTheFocus)
{
    const QString first = fieldAt(0);
    field->OnSetText = [](TField *, const QString &) { throw QuilletError(QStringLiteral("not like this")); };
    focusAtEnd();
    QTest::keyClicks(control, "!");
    QTest::keyClick(control, Qt::Key_Tab);
    EXPECT_EQ(messages(), QStringList {QStringLiteral("not like this")});
    // The focus may return only after the Tab event has been handled, so the test runs the event
    // loop until it does, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, 5000));
    EXPECT_EQ(shown(), first + QStringLiteral("!"));
    EXPECT_TRUE(modified());
    EXPECT_EQ(field->AsString(), first);
}

// Runs each TEST_P once per control. The generator ends the test names in the control's class
// instead of an index, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(, TextControlTest, ::testing::Values(Control::Edit, Control::Memo),
    [](const ::testing::TestParamInfo<Control> &info) {
        return std::string(info.param == Control::Edit ? "TDBEdit" : "TDBMemo");
    });

} // namespace
