// The options dialog: filling, the tree colour, the status grid, the startup password and the save,
// and what the main window does with a saved dialog.

#include "TIniFile.h"
#include "UiFixture.h"
#include "UnitSetupOptions.h"
#include "WideHeaderStyle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Compared word for word with what the dialog shows. The text names four characters as the
// minimum, so the tests feed it three, once narrow and once wide, to show that characters are
// counted and not bytes.
const QString kShortPassword = QStringLiteral("起動パスワードは４文字以上が必要です。");
const QString kMismatch = QStringLiteral("起動パスワードと確認用再入力が一致しません。");

// Takes the row before the column. The result is in viewport coordinates, so a click built on it
// has to be sent to grid->viewport() and not to the grid itself.
QPoint cellCentre(QTableWidget *grid, int row, int col)
{
    return grid->visualRect(grid->model()->index(row, col)).center();
}

} // namespace

// Builds the options dialog on a running main window. A test sets the form's fields and the global
// status table first, calls open(), works the controls directly and presses BtnSave or rejects,
// then reads the form, the store and the status table back. Colour picks and messages go through
// DialogService::script(), so an answer has to be queued before the click that asks for it.
class SetupOptions : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The data file has to lie on disk before start() brings the window up. One record is
        // enough, because these tests never look at the entries.
        writeDataFile({{1, 0, QStringLiteral("A")}});
        start();
        // The status table is global. Resetting it after start() gives each test the same names
        // and colours, whatever the start or an earlier test put there.
        ResetStatusTable();
    }
    void TearDown() override
    {
        // The dialog was built on form.get(), so it is destroyed here, ahead of the base fixture's
        // teardown.
        dialog.reset();
        MainWindowTest::TearDown();
    }

    // The constructor fills the controls, so fields of the form must be set before this call, and
    // the controls can be read without show(). A second call builds the new dialog before the old
    // one is deleted, and ends the life of any reference returned earlier.
    TFormSetupOptions &open()
    {
        dialog = std::make_unique<TFormSetupOptions>(form.get());
        return *dialog;
    }

    // The mode is the index of the radio button: 0 keeps the password, 1 sets a new one, 2 clears
    // it. The click comes first because choosing 2 empties both edits; text set afterwards stays.
    void choosePassword(int mode, const QString &text = {}, const QString &confirm = {})
    {
        dialog->rgWUPass->Buttons().at(mode)->click();
        dialog->edWakeupPass->setText(text);
        dialog->edWakeupPassConf->setText(confirm);
    }

    // Null until open() is called; the tests go through it after open() has returned.
    std::unique_ptr<TFormSetupOptions> dialog;
};

TEST_F(SetupOptions, IsFilledFromTheMainWindowAndTheStatusTable)
{
    form->pURLOpenMode = false;
    form->pCopyAction = 2;
    form->pHomePosition = false;
    form->pStartAsIcon = true;
    ListStatusNames[3] = QStringLiteral("済み");
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ｵﾌﾟｼｮﾝ設定"));
    EXPECT_EQ(dialog->PageControl1->currentIndex(), 0);
    EXPECT_EQ(dialog->PageControl1->tabText(0), QStringLiteral("全般"));
    EXPECT_EQ(dialog->PageControl1->tabText(1), QStringLiteral("リスト項目"));
    EXPECT_EQ(dialog->PageControl1->tabText(2), QStringLiteral("起動パスワード"));
    EXPECT_FALSE(dialog->cbURLOpenMode->isChecked());
    EXPECT_EQ(dialog->rgCopyAction->ItemIndex(), 2);
    EXPECT_FALSE(dialog->dbStartAtHome->isChecked());
    EXPECT_TRUE(dialog->cbStartAsIcon->isChecked());
    QTableWidget *grid = dialog->StringGrid1;
    // Row 0 is the header, so nine rows hold eight statuses and status s sits in row s + 1. That
    // is why name 3 is looked up in row 4 and the last row, 8, carries the label 7.
    ASSERT_EQ(grid->rowCount(), 9);
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("色"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("項目の説明"));
    EXPECT_EQ(grid->item(8, 0)->text(), QStringLiteral("7"));
    EXPECT_EQ(grid->item(4, 2)->text(), QStringLiteral("済み"));
    // The grid opens on the name of status 0: row 1 below the header, column 2.
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(grid->columnWidth(1), 26);
    // The name column takes what the other two leave, less 3 pixels. A viewport of 300 with a
    // first column of 20 would give 300 - 20 - 26 - 3 = 251.
    EXPECT_EQ(grid->columnWidth(2), grid->viewport()->width() - grid->columnWidth(0) - 26 - 3);
    // Index 0 means the password is kept, so both edits start disabled.
    EXPECT_EQ(dialog->rgWUPass->ItemIndex(), 0);
    EXPECT_FALSE(dialog->edWakeupPass->isEnabled());
    EXPECT_FALSE(dialog->edWakeupPassConf->isEnabled());
    EXPECT_EQ(dialog->BtnCancel->text(), QStringLiteral("破棄・終了"));
    EXPECT_EQ(dialog->BtnSave->text(), QStringLiteral("保存"));
}

TEST_F(SetupOptions, StatusGridKeepsItsDesignedColumnsWhateverTheStyleAndFonts)
{
    for (const bool wideHeaders : {false, true}) {
        // Lives for one pass only. It is made before open(), so the dialog is built and measured
        // under it.
        std::unique_ptr<WideHeaderStyle> style;
        if (wideHeaders)
            style = std::make_unique<WideHeaderStyle>();
        open();
        // The grid is on the second page. That page is made current before the show, so the widths
        // read below come from a grid that is really laid out.
        dialog->PageControl1->setCurrentIndex(1);
        dialog->show();
        QTableWidget *grid = dialog->StringGrid1;
        const int inside = grid->viewport()->width();
        // A grid scrolled to the right would report a negative position for its first column.
        EXPECT_EQ(grid->columnViewportPosition(0), 0) << wideHeaders; // not scrolled sideways
        EXPECT_EQ(grid->columnWidth(1), 26) << wideHeaders;
        EXPECT_EQ(grid->columnViewportPosition(2), grid->columnWidth(0) + 26) << wideHeaders;
        // the whole name column lies inside the grid, 3 pixels short of its right edge
        EXPECT_EQ(grid->columnViewportPosition(2) + grid->columnWidth(2), inside - 3) << wideHeaders;
        // The dialog goes before the style it was built under, which is destroyed at the end of
        // the pass.
        dialog.reset();
    }
}

// The tree colour's preview is whole: nothing of it lies under the tab page's frame, whichever
// page decided the dialog's width.
TEST_F(SetupOptions, TheColourPreviewIsNotClipped)
{
    open();
    dialog->show();
    // Positions and sizes are final only once the window is exposed, so nothing is measured before
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QWidget *preview = dialog->PanelBKColor;
    QWidget *page = dialog->PageControl1->currentWidget();
    // The preview may sit inside nested widgets. Mapping its corner to the page puts it in the
    // same coordinates as the page's contentsRect().
    const QRect onPage(preview->mapTo(page, QPoint(0, 0)), preview->size());
    EXPECT_EQ(preview->size(), QSize(48, 48));
    EXPECT_TRUE(page->contentsRect().contains(onPage))
        << "preview " << onPage.x() << "," << onPage.y() << " " << onPage.width() << "x" << onPage.height()
        << " on a page of " << page->width() << "x" << page->height();
    // expandedTo() takes the larger value in each direction, so the result equals the page's size
    // only if neither falls short. A page of 200x100 with a hint of 210x90 gives 210x100 and
    // fails.
    EXPECT_EQ(page->size().expandedTo(page->minimumSizeHint()), page->size()) << "the page got less than it needs";

    // Its outline is closed on every side, also for the lightest colour.
    for (const bool white : {false, true}) {
        if (white) {
            // Queued before the click, since the click itself asks for the colour and takes the
            // answer from the script.
            DialogService::script().queueColor(QColor(Qt::white));
            QTest::mouseClick(preview, Qt::LeftButton);
        }
        const QImage image = preview->grab().toImage();
        const int w = image.width(), h = image.height();
        // The middle of the left edge serves as the reference for the outline. It has to differ
        // from the centre, and the midpoints of the other three edges have to match it.
        const QRgb line = image.pixel(0, h / 2);
        EXPECT_NE(line, image.pixel(w / 2, h / 2)) << white;
        for (const QPoint edge : {QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
            EXPECT_EQ(image.pixel(edge), line) << white << " at " << edge.x() << "," << edge.y();
    }
}

TEST_F(SetupOptions, ACopyActionFromOutsideTheItemsIsTheLastItem)
{
    // One value below the items, one just past the last index and one far outside. The save then
    // writes back index 2, so the stored odd value is replaced even though the user touched
    // nothing.
    for (const int stored : {-1, 3, 99}) {
        form->pCopyAction = stored;
        open();
        EXPECT_EQ(dialog->rgCopyAction->ItemIndex(), 2) << stored;
        dialog->BtnSave->click();
        EXPECT_EQ(form->pCopyAction, 2) << stored << ": saved as the item shown";
        dialog.reset();
    }
}

TEST_F(SetupOptions, ColorToIndex)
{
    // Only the two system colours have an index of their own. Plain colours, black, and a value
    // with its high byte set that is neither of the two all fall to 2, the custom choice.
    const QList<QPair<TColorValue, int>> cases {
        {clAppWorkSpace, 0},
        {clWindow, 1},
        {0x000000FF, 2},
        {0, 2},
        {static_cast<TColorValue>(0xFF00000F), 2},
    };
    for (const auto &[color, index] : cases) {
        EXPECT_EQ(TFormSetupOptions::ColorToIndex(color), index) << std::hex << color;
        // The same mapping is checked a second time through the dialog, which must select the
        // radio button that the static function names.
        form->pTreePanelColor = color;
        EXPECT_EQ(open().rgTreePnlColorID->ItemIndex(), index) << std::hex << color;
    }
}

// ---------------------------------------------------------------- startup password

TEST_F(SetupOptions, StartupPasswordValidation)
{
    struct Case
    {
        const char *name;
        QString text;
        QString confirm;
        QString error; // empty: accepted
    };
    // "abcd" against "abcD" is long enough, so only a comparison that respects case refuses it.
    // With an empty confirmation the mismatch is reported and not the length, because the typed
    // password itself has four characters.
    const QList<Case> cases {
        {"three characters", "abc", "abc", kShortPassword},
        {"three wide characters", "あいう", "あいう", kShortPassword},
        {"four characters", "abcd", "abcd", {}},
        {"differs by case", "abcd", "abcD", kMismatch},
        {"confirmation missing", "abcd", "", kMismatch},
    };
    for (const Case &c : cases) {
        // An accepted case leaves a password and a set flag behind, so each case starts again from
        // no password, a cleared flag and an empty script.
        store->pWakeupPass.clear();
        store->SetModifyFlag(0, false);
        form->pURLOpenMode = true;
        DialogService::script().clear();
        open();
        // Acts as a witness: the box is changed from true to false along with the password. If the
        // password is refused, the form must still hold true, which shows that validation runs
        // before any setting is applied.
        dialog->cbURLOpenMode->setChecked(false);
        choosePassword(1, c.text, c.confirm);
        dialog->BtnSave->click();
        if (c.error.isEmpty()) {
            EXPECT_EQ(dialog->ModalResult(), mrOk) << c.name;
            // The store holds the encrypted text. The check encrypts the typed text again, so it
            // relies on equal input giving equal output.
            EXPECT_EQ(store->pWakeupPass, store->pEncryptStr(c.text)) << c.name;
            EXPECT_TRUE(store->GetModifyFlag(1)) << c.name;
            EXPECT_FALSE(form->pURLOpenMode) << c.name;
            EXPECT_EQ(DialogService::script().beepCount(), 0) << c.name;
        } else {
            EXPECT_EQ(dialog->ModalResult(), mrNone) << c.name << ": the dialog stays open";
            EXPECT_EQ(shownTexts(), QStringList {c.error}) << c.name;
            EXPECT_EQ(DialogService::script().beepCount(), 1) << c.name;
            EXPECT_TRUE(store->pWakeupPass.isEmpty()) << c.name;
            EXPECT_FALSE(store->GetModifyFlag(0)) << c.name;
            EXPECT_TRUE(form->pURLOpenMode) << c.name << ": a refused password applies nothing";
        }
    }
}

TEST_F(SetupOptions, KeepClearAndTheSamePasswordAgain)
{
    const QString saved = store->pEncryptStr(QStringLiteral("abcd"));
    struct Case
    {
        const char *name;
        int mode;
        QString text;
        QString passwordAfter;
        bool marked;
    };
    // Only a real change may mark the data as modified. Typing the saved password again encrypts
    // to the same text and leaves the flag alone, while clearing empties the password and sets it.
    const QList<Case> cases {
        {"変更しない", 0, {}, saved, false},
        {"the same password again", 1, "abcd", saved, false},
        {"クリアする", 2, {}, {}, true},
    };
    for (const Case &c : cases) {
        store->pWakeupPass = saved;
        store->SetModifyFlag(0, false);
        open();
        // The same text goes into both edits, so a mismatch can never be the reason for a result
        // here.
        choosePassword(c.mode, c.text, c.text);
        dialog->BtnSave->click();
        EXPECT_EQ(dialog->ModalResult(), mrOk) << c.name;
        EXPECT_EQ(store->pWakeupPass, c.passwordAfter) << c.name;
        EXPECT_EQ(store->GetModifyFlag(1), c.marked) << c.name;
    }
}

TEST_F(SetupOptions, ThePasswordTabFollowsItsChoiceAndResetsOnActivation)
{
    open();
    choosePassword(1, QStringLiteral("abcd"), QStringLiteral("abcd"));
    EXPECT_TRUE(dialog->edWakeupPass->isEnabled());
    EXPECT_TRUE(dialog->edWakeupPassConf->isEnabled());
    dialog->rgWUPass->Buttons().at(2)->click();
    EXPECT_TRUE(dialog->edWakeupPass->text().isEmpty()) << "クリアする empties both edits at once";
    EXPECT_TRUE(dialog->edWakeupPassConf->text().isEmpty());
    EXPECT_FALSE(dialog->edWakeupPass->isEnabled());

    choosePassword(1, QStringLiteral("abcd"), QStringLiteral("abcd"));
    dialog->show();
    // Becoming active puts the tab back to index 0 and empties the edits, so a choice made before
    // the show is lost. The tests that save a password therefore never show the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(dialog->rgWUPass->ItemIndex(), 0);
    EXPECT_TRUE(dialog->edWakeupPass->text().isEmpty());
    EXPECT_FALSE(dialog->edWakeupPass->isEnabled());
}

// ---------------------------------------------------------------- tree colour

TEST_F(SetupOptions, TheTreeColourIsWorkedOnInPlace)
{
    form->pTreePanelColor = clWindow;
    open();
    // A queued nullopt plays the user cancelling the colour dialog.
    DialogService::script().queueColor(std::nullopt);
    QTest::mouseClick(dialog->PanelBKColor, Qt::LeftButton);
    EXPECT_EQ(form->pTreePanelColor, clWindow) << "a cancelled pick changes nothing";
    EXPECT_EQ(dialog->rgTreePnlColorID->ItemIndex(), 1);

    DialogService::script().queueColor(QColor(0x10, 0x20, 0x30));
    QTest::mouseClick(dialog->PanelBKColor, Qt::LeftButton);
    // The red part is in the lowest byte, so (0x10, 0x20, 0x30) becomes 0x302010. The form's field
    // changes at the pick, without waiting for a save.
    EXPECT_EQ(form->pTreePanelColor, 0x302010);
    EXPECT_EQ(dialog->rgTreePnlColorID->ItemIndex(), 2);
    // The cancelled pick counts as a request too, which makes two.
    ASSERT_EQ(DialogService::script().colorRequests().size(), 2);
    EXPECT_EQ(DialogService::script().colorRequests().at(0), ColorValueToQColor(clWindow)) << "preset";

    // Read after the pick and before the reject: the field has the new colour by now, but the tree
    // must not be repainted by closing the dialog.
    const QColor onScreen = form->TreeView1->palette().color(QPalette::Base);
    dialog->reject();
    EXPECT_EQ(form->TreeView1->palette().color(QPalette::Base), onScreen) << "the tree waits for a save";
    EXPECT_EQ(open().rgTreePnlColorID->ItemIndex(), 2) << "the next opening shows the picked colour";
}

TEST_F(SetupOptions, LeavingTheColourGroupTakesASystemColour)
{
    form->pTreePanelColor = 0x0000FF;
    open();
    dialog->show();
    // Keyboard focus only moves in an active window, and this test depends on the group losing it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QAbstractButton *window = dialog->rgTreePnlColorID->Buttons().at(1);
    // click() does not move the focus by itself. Without this line the group would never hold the
    // focus, and leaving it further down would trigger nothing.
    window->setFocus();
    window->click();
    EXPECT_EQ(form->pTreePanelColor, 0x0000FF) << "nothing while the focus stays in the group";
    // The checkbox lies outside the group, so this is the moment at which the chosen system colour
    // replaces the red one.
    dialog->cbURLOpenMode->setFocus();
    EXPECT_EQ(form->pTreePanelColor, clWindow);
    dialog->BtnSave->click();
    EXPECT_EQ(form->pTreePanelColor, clWindow) << "the save takes the panel's colour";
}

// ---------------------------------------------------------------- status grid

TEST_F(SetupOptions, OnlyAColourCellOpensTheColourDialog)
{
    open();
    dialog->show();
    dialog->PageControl1->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTableWidget *grid = dialog->StringGrid1;
    // Each point is column first, then row: two header cells, then the number and the name of row
    // 3. None of them may ask for a colour, not even the header above the colour column.
    for (const QPoint &cell : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 3), QPoint(2, 3)})
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, cell.y(), cell.x()));
    EXPECT_TRUE(DialogService::script().colorRequests().isEmpty());

    DialogService::script().queueColor(std::nullopt);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 3, 1));
    DialogService::script().queueColor(QColor(0x12, 0x34, 0x56));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 5, 1));
    // Rows 3 and 5 stand for statuses 2 and 4 because of the header row. Both clicks count as
    // requests, though the first was cancelled.
    ASSERT_EQ(DialogService::script().colorRequests().size(), 2);
    EXPECT_EQ(DialogService::script().colorRequests().at(0), ColorValueToQColor(ListStatusColors[2]));
    EXPECT_EQ(grid->currentRow(), 5);
    // The click landed in column 1, but the current cell ends up on the name beside it.
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(dialog->StatColor(2), ListStatusColors[2]) << "cancelled";
    EXPECT_EQ(dialog->StatColor(4), 0x563412);
    // A picked colour is kept in the dialog and reaches the global table only with BtnSave.
    EXPECT_NE(ListStatusColors[4], 0x563412) << "not before the save";

    grid->item(1, 2)->setText(QString());
    grid->item(2, 2)->setText(QStringLiteral("要確認"));
    dialog->BtnSave->click();
    EXPECT_EQ(ListStatusColors[4], 0x563412);
    EXPECT_EQ(ListStatusNames[0], QString()) << "empty names are taken as typed";
    EXPECT_EQ(ListStatusNames[1], QStringLiteral("要確認"));
}

TEST_F(SetupOptions, AWhiteStatusIsAnOutlineAndOthersAreFilled)
{
    open();
    dialog->show();
    dialog->PageControl1->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTableWidget *grid = dialog->StringGrid1;
    const QImage image = grid->viewport()->grab().toImage();
    // Reads a pixel relative to the colour square, whose corner lies 3 pixels inside the cell;
    // offsets 0 to 9 are in the square. The status is raised by one to skip the header row.
    const auto at = [&](int status, int dx, int dy) {
        const QRect cell = grid->visualRect(grid->model()->index(status + 1, 1));
        return image.pixelColor(cell.left() + 3 + dx, cell.top() + 3 + dy);
    };
    // The case rests on status 0 being white after the reset, so this is checked before any pixel.
    ASSERT_EQ(ListStatusColors[0], 0xFFFFFF);
    const QColor background = grid->palette().color(QPalette::Base);
    EXPECT_NE(at(0, 0, 0), QColor(Qt::white)) << "the outline";
    EXPECT_EQ(at(0, 5, 5), background) << "an empty inside";
    EXPECT_EQ(at(1, 0, 0), QColor(255, 0, 0)) << "status 1 is red";
    EXPECT_EQ(at(1, 5, 5), QColor(255, 0, 0));
    EXPECT_EQ(at(1, 10, 10), background) << "10 by 10 pixels";
}

// ---------------------------------------------------------------- the main window's side

TEST_F(SetupOptions, AfterASaveTheWindowRecoloursAndWritesTheSettings)
{
    struct Case
    {
        const char *name;
        bool save;
    };
    for (const Case &c : {Case {"cancelled", false}, Case {"saved", true}}) {
        // Removed in each pass, so that finding the file afterwards can only mean this pass wrote
        // it.
        QFile::remove(appFile("Quillet3.usi"));
        // A pick changes pTreePanelColor at once, even if the dialog is then cancelled. Setting it
        // back and applying it to the tree keeps the first pass from colouring the second.
        form->pTreePanelColor = clWindow;
        form->ActionSetBgColor->trigger();
        // The trigger below returns only when the dialog is closed, so the steps are posted first
        // and run inside the dialog's own event loop. Capturing by reference works because the
        // locals outlive that call.
        QTimer::singleShot(0, [&] {
            TFormSetupOptions *d = TFormSetupOptions::Instance();
            ASSERT_NE(d, nullptr);
            DialogService::script().queueColor(QColor(0, 0, 255));
            QTest::mouseClick(d->PanelBKColor, Qt::LeftButton);
            d->dbStartAtHome->setChecked(false);
            (c.save ? d->BtnSave : d->BtnCancel)->click();
        });
        form->ActionSetupOptions->trigger();
        EXPECT_EQ(TFormSetupOptions::Instance(), nullptr) << c.name << ": made anew for every opening";
        EXPECT_EQ(QFileInfo::exists(appFile("Quillet3.usi")), c.save) << c.name;
        EXPECT_EQ(form->TreeView1->palette().color(QPalette::Base) == QColor(0, 0, 255), c.save) << c.name;
        // Cancelling has to leave the value true although the box was unchecked; saving turns it
        // to false.
        EXPECT_EQ(form->pHomePosition, !c.save) << c.name;
        if (c.save) {
            const TIniFile ini(appFile("Quillet3.usi"));
            // Blue is stored as 0xFF0000, with the blue part in the high position. The defaults
            // passed here, 0 and true, are the opposite of what is expected, so a missing key
            // fails the test.
            EXPECT_EQ(ini.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("TreePanelColor"), 0), 0xFF0000);
            EXPECT_FALSE(ini.ReadBool(QStringLiteral("OPTIONS"), QStringLiteral("HomePosition"), true));
        }
    }
}
