/*
 * Checks how the bound edit and memo hold typed text back from the table and when they hand it
 * over. Typing puts the table into edit or insert mode while the field keeps its old value; a
 * post, or a scroll that posts, collects the text, and in the edit a loss of focus writes it to
 * the field without posting. Escape and Cancel bring the stored value back. Further tests cover
 * display text, refused keys, the byte capacity of a string field and the line ends of a memo.
 */
#include "TDBEdit.h"
#include "TDBMemo.h"
#include "TField.h"
#include "WidgetFixture.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

class TDBEditTest : public DataWidgetTest
{
protected:
    TDBEdit *edit = nullptr;
    // A second widget that can take the focus, so that a test can make the edit lose it.
    QLineEdit *elsewhere = nullptr;

    void SetUp() override
    {
        DataWidgetTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        edit = new TDBEdit(&window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(elsewhere);
        edit->SetDataSource(&source);
        edit->SetDataField(QStringLiteral("NAME"));
    }

    // The window has to be shown and active before the edit can hold the focus. Selecting
    // everything last makes the next typed key replace the old text instead of adding to it.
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
    // The table is now on row 3 while the edit still shows row 2; EnableControls() makes it catch
    // up with the current row.
    table.Next();
    EXPECT_EQ(edit->text(), QStringLiteral("beta"));
    table.EnableControls();
    EXPECT_EQ(edit->text(), QStringLiteral("gamma"));
}

TEST_F(TDBEditTest, WhatIsTypedSurvivesAScrollThatPostsTheRow)
{
    focusEdit();
    QTest::keyClicks(edit, "zeta");
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(name->AsString(), QStringLiteral("alpha")); // still only in the edit

    table.Next(); // the edit keeps the focus: only the table's request can collect the text
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(nameAt(0), QStringLiteral("zeta"));
    EXPECT_EQ(edit->text(), QStringLiteral("beta"));
    // The text of the new row was loaded, not typed, so it must not count as a change that a later
    // post would write.
    EXPECT_FALSE(edit->Modified());
}

TEST_F(TDBEditTest, JapaneseTextReachesTheFieldOnPost)
{
    focusEdit();
    // Fits the 20 bytes of NAME: three full-width characters of 2 bytes and four half-width ones
    // of 1 byte make 10 bytes in CP932.
    typeText(edit, QStringLiteral("日本語ﾃｷｽﾄ"));
    table.Post();
    EXPECT_EQ(nameAt(0), QStringLiteral("日本語ﾃｷｽﾄ"));
}

TEST_F(TDBEditTest, LeavingTheEditWritesTheFieldButDoesNotPost)
{
    focusEdit();
    QTest::keyClicks(edit, "omega");
    elsewhere->setFocus();
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    EXPECT_EQ(name->AsString(), QStringLiteral("omega"));
    EXPECT_EQ(table.FieldValueAt(0, name).toString(), QStringLiteral("omega")); // the edited row
    // The field was written but the row not posted, so Cancel() can still restore alpha in both
    // the row and the edit.
    table.Cancel();
    EXPECT_EQ(nameAt(0), QStringLiteral("alpha"));
    EXPECT_EQ(edit->text(), QStringLiteral("alpha"));
}

TEST_F(TDBEditTest, EscapeDropsWhatWasTyped)
{
    focusEdit();
    QTest::keyClicks(edit, "wrong");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QStringLiteral("alpha"));
    EXPECT_FALSE(edit->Modified());
    // A scroll would post a pending change, so alpha still being there afterwards proves that the
    // typed text was really dropped.
    table.Next();
    EXPECT_EQ(nameAt(0), QStringLiteral("alpha"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
}

TEST_F(TDBEditTest, EditTextWhileFocusedDisplayTextOtherwise)
{
    // Only the display form gets brackets, so the text shows which of the two forms the edit asked
    // for.
    name->OnGetText = [](TField *, QString &text, bool display) {
        if (display)
            text = QStringLiteral("[%1]").arg(text);
    };
    table.First(); // show the row again through the handler
    EXPECT_EQ(edit->text(), QStringLiteral("[alpha]"));
    focusEdit();
    EXPECT_EQ(edit->text(), QStringLiteral("alpha"));
    elsewhere->setFocus();
    EXPECT_EQ(edit->text(), QStringLiteral("[alpha]"));
}

TEST_F(TDBEditTest, ReadOnlyAndIntegerFieldsRefuseKeys)
{
    focusEdit();
    edit->setReadOnly(true);
    QTest::keyClicks(edit, "q");
    EXPECT_EQ(edit->text(), QStringLiteral("alpha"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);

    edit->setReadOnly(false);
    // The edit is bound to another field while it has the focus; its text becomes "1", the ID of
    // the first row.
    edit->SetDataField(QStringLiteral("ID"));
    edit->selectAll();
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(DialogService::script().beepCount(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    // The refused key left "1" selected, so these keys replace it and the field gets -7.
    QTest::keyClicks(edit, "-7");
    table.Post();
    EXPECT_EQ(id->AsInteger(), -7);
}

TEST_F(TDBEditTest, TypingIntoAnEmptyTableInsertsARow)
{
    while (!table.IsEmpty())
        table.Delete();
    focusEdit();
    // There is no row to edit, so the first key starts an insert instead.
    QTest::keyClicks(edit, "first");
    EXPECT_EQ(table.State(), TDataSetState::dsInsert);
    table.Post();
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(nameAt(0), QStringLiteral("first"));
}

// The capacity counts bytes of the ANSI code page, not characters: the edit lets the user type
// on, and shows what the field kept once it is written.
TEST_F(TDBEditTest, TheFieldCutsAtItsByteCapacity)
{
    focusEdit();
    typeText(edit, QString(15, QChar(0x3042))); // 15 × あ, 30 bytes in CP932
    EXPECT_EQ(edit->text().size(), 15);
    table.Post();
    // NAME holds 20 bytes and each あ takes 2, so 10 of the 15 characters remain, and the edit
    // reloads that shorter text after the post.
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
        // With the cursor at the end and nothing selected, typed text is added to the stored note,
        // unlike in the edit tests, where it replaces the value.
        memo->moveCursor(QTextCursor::End);
    }
};

TEST_F(TDBMemoTest, LinesTypedSurviveAScroll)
{
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "more");
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    table.Next();
    // The stored note had no line end of its own, so the typed one is stored as a bare line feed.
    EXPECT_EQ(table.FieldValueAt(0, note).toString(), QStringLiteral("first\nmore"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("second"));
}

TEST_F(TDBMemoTest, EscapeDropsWhatWasTyped)
{
    QTest::keyClicks(memo, " and more");
    QTest::keyClick(memo, Qt::Key_Escape);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first"));
    table.Next();
    EXPECT_EQ(table.FieldValueAt(0, note).toString(), QStringLiteral("first"));
}

TEST_F(TDBMemoTest, ATextStoredWithCrLfKeepsItsLineEnds)
{
    table.Edit();
    note->SetAsString(QStringLiteral("line1\r\nline2"));
    table.Post();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("line1\nline2"));
    // The post came from outside the memo and changed its text, so the cursor is put at the end
    // again to make line3 follow line2.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "line3");
    table.Post();
    // The memo itself shows bare line feeds. On writing, the old line end and the newly typed one
    // must both come out as CR LF, matching the text that was loaded.
    EXPECT_EQ(note->AsString(), QStringLiteral("line1\r\nline2\r\nline3"));
}

} // namespace
