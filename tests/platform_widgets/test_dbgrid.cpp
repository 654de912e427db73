/*
 * Ties a TDBGrid to the fixture's table and checks the traffic in both directions. Moves, edits
 * and inserts made on the table must show in the grid's model and current row, while clicks and
 * keys sent to the grid must move, edit, cancel or delete in the table. Grid rows count from 0 and
 * RecNo from 1, so grid row 2 is record 3. Tests that click, type or depend on focus show the
 * window first. The last test builds its own grid on the base fixture, to count how often field
 * text is read.
 */
#include "TDBEdit.h"
#include "TDBGrid.h"
#include "TDataSetTableModel.h"
#include "TField.h"
#include "WidgetFixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

class TDBGridTest : public DataWidgetTest
{
protected:
    TDBGrid *grid = nullptr;
    QLineEdit *elsewhere = nullptr;

    // The base SetUp has to come first, because window and source belong to it. Both widgets are
    // children of window, which deletes them.
    void SetUp() override
    {
        DataWidgetTest::SetUp();
        auto *layout = new QVBoxLayout(&window);
        grid = new TDBGrid(&window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(grid);
        layout->addWidget(elsewhere);
        grid->SetDataSource(&source);
        grid->SetColumns({QStringLiteral("ID"), QStringLiteral("NAME")});
    }

    QString cell(int row, int column) const { return grid->model()->index(row, column).data().toString(); }
    int currentRow() const { return grid->currentIndex().row(); }

    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // grid itself. The window must already be shown and the row scrolled into view, or the
    // rectangle's centre hits nothing useful.
    void clickRow(int row)
    {
        const QRect rect = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(TDBGridTest, ShowsTheRowsInCursorOrderWithTheFieldLabels)
{
    ASSERT_EQ(grid->model()->rowCount(), 3);
    ASSERT_EQ(grid->model()->columnCount(), 2);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("gamma"));
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名前"));

    // By NAME the order is still alpha, beta, gamma. Renaming alpha to zulu makes it beta, gamma,
    // zulu, so the current row goes from 0 to 2 with its record.
    table.SetIndexFieldNames(QStringLiteral("NAME"));
    table.Edit();
    name->SetAsString(QStringLiteral("zulu"));
    table.Post(); // the row moves to the end of the order
    EXPECT_EQ(cell(0, 1), QStringLiteral("beta"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("zulu"));
    EXPECT_EQ(currentRow(), 2);

    grid->SetColumns({});
    EXPECT_EQ(grid->model()->columnCount(), 4); // every visible field
}

TEST_F(TDBGridTest, TheCurrentRowFollowsTheTable)
{
    EXPECT_EQ(currentRow(), 0);
    table.Last();
    EXPECT_EQ(currentRow(), 2);
    table.Prior();
    EXPECT_EQ(currentRow(), 1);
    // The unposted row already counts as a grid row and takes index 1, the cursor's place. Cancel
    // removes it and row 1 is the old record again.
    table.Insert();
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(currentRow(), 1);
    table.Cancel();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(currentRow(), 1);
}

TEST_F(TDBGridTest, ClickingOrKeyingToARowMovesTheTable)
{
    showWindow();
    grid->setFocus();
    clickRow(2);
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(currentRow(), 2);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(table.RecNo(), 2);
    // The click left the current cell in column 1, so the SelectedIndex() check below shows that
    // Ctrl+Home resets the column as well as the row.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(grid->SelectedIndex(), 0);
}

TEST_F(TDBGridTest, ACellEditorsTextSurvivesAScrollThatPostsTheRow)
{
    grid->SetEditing(true);
    grid->SetSelectedIndex(1);
    showWindow();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    // The cell editor takes the focus when it opens, which is how the test gets hold of it.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("alpha"));
    editor->selectAll();
    QTest::keyClicks(editor, "delta");
    // Typing alone puts the table into dsEdit, before the editor's text is committed.
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);

    // Next() posts the changed row. The editor's text has to reach the field before that post, or
    // row 0 would still read alpha.
    table.Next();
    EXPECT_EQ(nameAt(0), QStringLiteral("delta"));
    EXPECT_EQ(currentRow(), 1);
    EXPECT_TRUE(grid->hasFocus());
}

TEST_F(TDBGridTest, ColumnsWithoutEditingDoNotOpenAnEditor)
{
    grid->SetEditing(true);
    grid->SetColumnReadOnly(0, true);
    showWindow();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2); // column 0 is read-only
    EXPECT_TRUE(grid->hasFocus()); // no cell editor took it
    // Column 1 is not read-only, so here the grid-wide switch alone keeps the editor shut.
    grid->SetEditing(false);
    grid->SetSelectedIndex(1);
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_TRUE(grid->hasFocus()); // no cell editor took it
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
}

TEST_F(TDBGridTest, SelectingAnotherRowKeepsWhatWasTypedInAnEdit)
{
    auto *edit = new TDBEdit(&window);
    window.layout()->addWidget(edit);
    edit->SetDataSource(&source);
    edit->SetDataField(QStringLiteral("NAME"));
    showWindow();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "kept");
    // The typed text is still pending when the click moves the table. It must be stored in the
    // first record before the cursor leaves; afterwards the edit shows the third record's name.
    clickRow(2);
    EXPECT_EQ(nameAt(0), QStringLiteral("kept"));
    EXPECT_EQ(table.RecNo(), 3);
    EXPECT_EQ(edit->text(), QStringLiteral("gamma"));
}

TEST_F(TDBGridTest, EscapeCancelsAndCtrlDeleteDeletesAfterConfirmation)
{
    showWindow();
    grid->setFocus();
    table.Edit();
    name->SetAsString(QStringLiteral("changed"));
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(nameAt(0), QStringLiteral("alpha"));

    // The answer is queued before the key press because the confirmation is asked while the key is
    // being handled.
    DialogService::script().queueAnswer(mrCancel);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.RecordCount(), 3);
    DialogService::script().queueAnswer(mrOk);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("beta"));
}

TEST_F(TDBGridTest, AnUntouchedNewRowIsDroppedWhenTheFocusLeaves)
{
    grid->SetCancelOnExit(true);
    showWindow();
    grid->setFocus();
    table.Insert();
    elsewhere->setFocus();
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.RecordCount(), 3);

    grid->setFocus();
    table.Insert();
    // Setting one field is enough to count as touched, so leaving the grid no longer drops the
    // row.
    id->SetAsInteger(9);
    elsewhere->setFocus();
    EXPECT_EQ(table.State(), TDataSetState::dsInsert); // touched: stays
}

// A refresh must cost what is shown, not what the table holds.
TEST_F(DataWidgetTest, AGridReadsOnlyTheRowsItShows)
{
    // Notifications are held back while the rows are added, so the bulk insert does not refresh
    // controls 20000 times.
    table.DisableControls();
    for (int i = 0; i < 20000; ++i)
        addRow(100 + i, QStringLiteral("row %1").arg(i), false, {});
    table.EnableControls();
    int reads = 0;
    // The handler counts requests for the field's text; its result does not matter here.
    name->OnGetText = [&reads](TField *, QString &, bool) { ++reads; };

    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TDBGrid(&window);
    layout->addWidget(grid);
    grid->SetDataSource(&source);
    grid->SetColumns({QStringLiteral("NAME")});
    showWindow();
    grid->viewport()->repaint();
    EXPECT_GT(reads, 0);
    // The limit leaves ample room for a screenful of rows yet lies far below the 20003 in the
    // table.
    EXPECT_LT(reads, 500);

    // Counting restarts, so the second limit covers just a full refresh plus the jump to the end.
    // With 3 + 20000 rows the last index is 20002.
    reads = 0;
    source.notifyDataSetChanged();
    table.Last();
    grid->viewport()->repaint();
    EXPECT_GT(reads, 0);
    EXPECT_LT(reads, 500);
    EXPECT_EQ(grid->currentIndex().row(), 20002);
}

} // namespace
