/*
 * Checks the check box, label and navigator against the three-row table of DataWidgetTest. Data
 * runs both ways: moving or editing the table must change what a control shows, and using a
 * control must change the table's state, row or field. Writing a field and posting the row are
 * separate steps, so the tests look at the table's state as well as at its values. The navigator
 * tests go through its button enabling, its actions, its delete question, its layout and its work
 * with a bound edit.
 */
#include "TDBCheckBox.h"
#include "TDBEdit.h"
#include "TDBNavigator.h"
#include "TDBText.h"
#include "TField.h"
#include "WidgetFixture.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {

class TDBCheckBoxTest : public DataWidgetTest
{
protected:
    // Created with window as its parent, which deletes it. DataWidgetTest declares window last, so
    // it goes first and the box never outlives the source and table it is bound to.
    TDBCheckBox *box = nullptr;

    void SetUp() override
    {
        DataWidgetTest::SetUp();
        box = new TDBCheckBox(QStringLiteral("済"), &window);
        box->SetDataSource(&source);
        box->SetDataField(QStringLiteral("DONE"));
        showWindow();
    }
};

TEST_F(TDBCheckBoxTest, ShowsTheRowAndAToggleWritesAtOnce)
{
    EXPECT_FALSE(box->isChecked());
    table.Next();
    EXPECT_TRUE(box->isChecked());
    table.First();

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(done->AsBoolean()); // written, not yet posted
    // Moving on posts the pending edit, so the first row (index 0 for FieldValueAt) keeps the new
    // value.
    table.Next();
    EXPECT_TRUE(table.FieldValueAt(0, done).toBool());
    EXPECT_TRUE(box->isChecked()); // row 2 is checked too
    // Row 3 is the one that tells: its DONE is false, so a box that merely kept the clicked state
    // would fail here.
    table.Next();
    EXPECT_FALSE(box->isChecked());
}

TEST_F(TDBCheckBoxTest, ReadOnlyDoesNotToggle)
{
    box->setReadOnly(true);
    // The refused click must not put the table into edit mode either, hence the state check.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
}

TEST_F(DataWidgetTest, DBTextShowsTheDisplayTextOfTheCurrentRow)
{
    TDBText label(&window);
    label.SetDataSource(&source);
    label.SetDataField(QStringLiteral("NAME"));
    EXPECT_EQ(label.text(), QStringLiteral("alpha"));
    table.Last();
    EXPECT_EQ(label.text(), QStringLiteral("gamma"));
    // The label follows a field write before any post. The value looks like markup, so plain text
    // format is needed to show the tags as they are.
    table.Edit();
    name->SetAsString(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(label.text(), QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

class TDBNavigatorTest : public DataWidgetTest
{
protected:
    TDBNavigator *navigator = nullptr;

    void SetUp() override
    {
        DataWidgetTest::SetUp();
        navigator = new TDBNavigator(&window);
        navigator->SetDataSource(&source);
    }

    // Gives one character per button in a fixed order, the letter when enabled and a dot when not.
    // On the first row "..NLIDE..R" means that first, prior, post and cancel are off.
    QString enabledButtons() const
    {
        const std::pair<TNavigateBtn, char> names[] = {
            {nbFirst, 'F'},
            {nbPrior, 'P'},
            {nbNext, 'N'},
            {nbLast, 'L'},
            {nbInsert, 'I'},
            {nbDelete, 'D'},
            {nbEdit, 'E'},
            {nbPost, 'S'},
            {nbCancel, 'C'},
            {nbRefresh, 'R'},
        };
        QString result;
        for (const auto &[which, letter] : names)
            result += navigator->Button(which)->isEnabled() ? QChar::fromLatin1(letter) : QLatin1Char('.');
        return result;
    }
};

TEST_F(TDBNavigatorTest, ButtonsFollowThePlaceAndStateOfTheTable)
{
    table.First();
    EXPECT_EQ(enabledButtons(), QStringLiteral("..NLIDE..R"));
    table.Last();
    EXPECT_EQ(enabledButtons(), QStringLiteral("FP..IDE..R"));
    table.Edit();
    // Editing swaps the edit button for post and cancel; the moves stay enabled.
    EXPECT_EQ(enabledButtons(), QStringLiteral("FP..ID.SCR"));
    table.Cancel();
    while (!table.IsEmpty())
        table.Delete();
    // With no rows left there is nothing to move to or delete, but insert, edit and refresh stay
    // on.
    EXPECT_EQ(enabledButtons(), QStringLiteral("....I.E..R"));
    source.SetDataSet(nullptr);
    EXPECT_EQ(enabledButtons(), QStringLiteral(".........."));
}

TEST_F(TDBNavigatorTest, ButtonsMoveAndEditTheTable)
{
    navigator->BtnClick(nbLast);
    EXPECT_EQ(table.RecNo(), 3);
    navigator->BtnClick(nbPrior);
    EXPECT_EQ(table.RecNo(), 2);
    navigator->BtnClick(nbInsert);
    EXPECT_EQ(table.State(), TDataSetState::dsInsert);
    navigator->BtnClick(nbCancel);
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(TDBNavigatorTest, DeleteAsksFirst)
{
    // Answers are used in the order queued: the first click gets Cancel and keeps all three rows,
    // the second gets OK and removes alpha, which leaves beta at index 0.
    DialogService::script().queueAnswer(mrCancel);
    DialogService::script().queueAnswer(mrOk);
    navigator->BtnClick(nbDelete);
    EXPECT_EQ(table.RecordCount(), 3);
    navigator->BtnClick(nbDelete);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(nameAt(0), QStringLiteral("beta"));
    const ShownDialog &asked = DialogService::script().dialogs().constFirst();
    EXPECT_EQ(asked.text, QStringLiteral("レコードを削除しますか?"));
    EXPECT_EQ(asked.buttons, mbOK | mbCancel);
}

TEST_F(TDBNavigatorTest, VisibleButtonsShareTheWidth)
{
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(navigator);
    layout->addStretch();
    navigator->SetVisibleButtons(nbInsert | nbDelete | nbPost | nbCancel);
    navigator->setFixedSize(117, 18);
    // isVisible() is true only once the window itself is shown, so this must come before the
    // checks.
    showWindow();
    EXPECT_FALSE(navigator->Button(nbFirst)->isVisible());
    EXPECT_TRUE(navigator->Button(nbPost)->isVisible());
    const int width = navigator->Button(nbInsert)->width();
    // Four visible buttons share 117 pixels: 117 / 4 is 29 with 1 left over, so widths may differ
    // by a pixel.
    EXPECT_NEAR(width, 117 / 4, 1);
    EXPECT_NEAR(navigator->Button(nbCancel)->width(), width, 1);
}

// The post button does not take the focus from the edit being typed in; the post still collects
// the typed text.
TEST_F(TDBNavigatorTest, PostTakesWhatIsTypedInABoundEdit)
{
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new TDBEdit(&window);
    layout->addWidget(navigator);
    layout->addWidget(edit);
    edit->SetDataSource(&source);
    edit->SetDataField(QStringLiteral("NAME"));
    showWindow();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "posted");
    ASSERT_TRUE(navigator->Button(nbPost)->isEnabled());
    // A real mouse click, unlike BtnClick(), would move the focus if the button accepted it.
    QTest::mouseClick(navigator->Button(nbPost), Qt::LeftButton);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(nameAt(0), QStringLiteral("posted"));
}

} // namespace
