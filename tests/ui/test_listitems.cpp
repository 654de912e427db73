// The list-items window: its two places, the grid's cells, the status tag and reordering.

#include "TDBGrid.h"
#include "TDBNavigator.h"
#include "TDataSetTableModel.h"
#include "UiFixture.h"
#include "UnitListItems.h"
#include "UnitStateMenu.h"

#include <QApplication>
#include <QSet>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Checks the list window against a running main window: where it docks and floats, how clicks,
// keys and drags on its grid change the items, and how the status cell is drawn. The fixture
// writes a small data file, starts the program, docks the list and selects a group of three items,
// E-1 to E-3. Tests send real mouse and key events to the grid, then compare the grid's rows with
// the state of the item data set. A changed row stays in an edit or insert state until it is
// posted, so many checks look at that state first. A derived fixture at the end repeats the moves
// with a row that is still being inserted.
class ListItems : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ResetStatusTable();
        // The data file has to be in place before start() brings the program up.
        writeDataFile(
            {{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("E"), true}}, QStringLiteral("Quillet3.cds"), 3);
        start();
        form->setGeometry(120, 80, 300, 500);
        form->show();
        // Taken after show(), because the window frame is only counted once the window is on
        // screen, and before the list window is created.
        startRect = form->frameGeometry();
        TFormListItems::Startup(form.get(), form->PanelDockSite, form->DockForListItems());
        list = TFormListItems::Instance();
        // A fatal failure in SetUp also keeps the test body from running, where list would be
        // used.
        ASSERT_NE(list, nullptr);
        select(QStringLiteral("E"));
        form->PageControl1->setCurrentWidget(form->tsListItems);
    }

    TDBGrid *grid() const { return list->DBGridListItems; }
    QWidget *cells() const { return grid()->viewport(); }
    // In viewport coordinates, as the mouse helpers expect. Column 0 is the check mark, 1 the
    // status tag and 2 the name. The result holds only for the present layout, so it has to be
    // asked for again after a resize.
    QPoint cellCentre(int row, int column) const
    {
        return grid()->visualRect(grid()->model()->index(row, column)).center();
    }

    // Reads the grid's model, so the order compared is the one on display.
    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            out << grid()->model()->index(row, 2).data().toString();
        return out;
    }

    void click(int row, int column)
    {
        QTest::mouseClick(cells(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
    }

    // Delivers the event at once, without the queue. The first button argument is the one that
    // changed and the second the ones held down, so a move passes NoButton with the left button
    // held, and a release the reverse.
    void mouse(QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent event(type, at, cells()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(cells(), &event);
    }

    // Press on a row, move the mouse well past the drag threshold to another point, release there.
    void drag(int fromRow, const QPoint &to, Qt::KeyboardModifiers modifiers)
    {
        const QPoint from = cellCentre(fromRow, 2);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        // A first move of one pixel, too short to count as a drag by Qt's usual distance, comes
        // before the jump to the target.
        mouse(QEvent::MouseMove, from + QPoint(0, 1), Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    // The row counts from 0. The record is posted at once and stays the current one.
    void setStatus(int row, int stat)
    {
        store->ClientDataSet2->First();
        store->ClientDataSet2->MoveBy(row);
        store->ClientDataSet2->Edit();
        store->ClientDataSet2STAT->SetAsInteger(stat);
        store->ClientDataSet2->Post();
    }

    TDataSetState itemState() const { return store->ClientDataSet2->State(); }

    TFormListItems *list = nullptr;
    QRect startRect; // the main window's outer rectangle at start-up
};

TEST_F(ListItems, StartsDockedAndFirstFloatsOverTheMainWindow)
{
    EXPECT_TRUE(list->Docked());
    EXPECT_EQ(list->parentWidget(), form->PanelDockSite);
    EXPECT_EQ(list->geometry(), QRect(QPoint(0, 0), form->PanelDockSite->size()));
    // isHidden() tells whether the panel itself was hidden, whereas isVisible() would also be
    // false because of a hidden parent.
    EXPECT_TRUE(list->PanelMenu->isHidden());
    EXPECT_TRUE(list->PanelDetail->isHidden());
    EXPECT_EQ(names(), QStringList({"E-1", "E-2", "E-3"}));

    list->ProcessFloat();
    EXPECT_TRUE(list->isWindow());
    EXPECT_FALSE(list->Docked());
    EXPECT_EQ(list->windowTitle(), QStringLiteral("ﾘｽﾄ項目"));
    EXPECT_EQ(list->frameGeometry(), startRect);
    EXPECT_EQ(list->minimumSize(), QSize(300, 420));
    EXPECT_FALSE(list->PanelMenu->isHidden());
    EXPECT_FALSE(list->PanelDetail->isHidden());
    EXPECT_FALSE(list->Splitter1->isHidden());
    // Floating, the grid starts 22 pixels down in the window; docked, with the menu panel hidden,
    // it starts at 0. The status anchor test builds on this offset.
    EXPECT_EQ(list->GridTopInForm(), 22);
}

TEST_F(ListItems, FloatsBackToWhereItWasMovedAndHomeCoversTheMainWindow)
{
    list->ProcessFloat();
    list->move(200, 150);
    list->ProcessDock();
    EXPECT_TRUE(list->Docked());
    EXPECT_EQ(list->GridTopInForm(), 0);
    list->ProcessFloat();
    EXPECT_EQ(list->frameGeometry().topLeft(), QPoint(200, 150));

    // Moves the main window away from its start-up place, so the home button is checked against
    // where the window is now.
    form->setGeometry(30, 40, 320, 460);
    list->btnHome->click();
    EXPECT_TRUE(list->isWindow());
    EXPECT_EQ(list->frameGeometry(), form->frameGeometry());
}

TEST_F(ListItems, ShowingTheListTabDocksIt)
{
    list->ProcessFloat();
    // Leaving the tab must not dock the list. It also makes the return a real page change, since
    // selecting the page already shown signals nothing.
    form->PageControl1->setCurrentWidget(form->tsBaseInfo);
    EXPECT_TRUE(list->isWindow());
    form->PageControl1->setCurrentWidget(form->tsListItems);
    EXPECT_TRUE(list->Docked());
    EXPECT_TRUE(list->isVisible());
}

TEST_F(ListItems, ClosingPostsAndDocksWithoutDestroying)
{
    list->ProcessFloat();
    // Clicking the check mark leaves E-2 changed but not posted, which closing then has to finish.
    click(1, 0);
    ASSERT_EQ(itemState(), TDataSetState::dsEdit);
    // close() returns false because the window refuses the close event and docks instead.
    EXPECT_FALSE(list->close());
    EXPECT_TRUE(list->Docked());
    EXPECT_EQ(itemState(), TDataSetState::dsBrowse);
    // Goes back to E-2 by name, so the check does not depend on which record is current after
    // docking.
    EXPECT_TRUE(store->ClientDataSet2->Locate(QStringLiteral("ITEMNAME"), QStringLiteral("E-2")));
    EXPECT_TRUE(store->ClientDataSet2CHECK->AsBoolean());
    EXPECT_EQ(TFormListItems::Instance(), list);
}

TEST_F(ListItems, AnotherWindowOfTheProgramBecomingActiveDocksIt)
{
    list->ProcessFloat();
    // The list must really be active first, as docking is set off by activation moving to another
    // window. Activation arrives later from the window system, so both steps wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(list));
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([this] { return list->Docked(); }));
}

TEST_F(ListItems, CtrlArrowsReorderAndBeepAtTheEnds)
{
    grid()->setFocus();
    click(0, 2);
    // E-1 is already first, so the key only beeps. The two moves down then take it to the last
    // row, where a third beeps again.
    QTest::keyClick(grid(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(DialogService::script().beepCount(), 1);
    EXPECT_EQ(names(), QStringList({"E-1", "E-2", "E-3"}));

    QTest::keyClick(grid(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"E-2", "E-1", "E-3"}));
    EXPECT_EQ(store->ClientDataSet2ITEMNAME->AsString(), QStringLiteral("E-1")); // the moved item stays current
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"E-2", "E-3", "E-1"}));
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(DialogService::script().beepCount(), 2);
    EXPECT_EQ(names(), QStringList({"E-2", "E-3", "E-1"}));
    EXPECT_TRUE(store->pDataModified2);
}

TEST_F(ListItems, DragsOnlyWithExactlyCtrlAndTheLeftButton)
{
    const QPoint onLastRow = cellCentre(2, 2);
    // Ctrl with Shift does not count as Ctrl, and neither this drag nor the plain one may move a
    // row.
    drag(0, onLastRow, Qt::ShiftModifier | Qt::ControlModifier);
    drag(0, onLastRow, Qt::NoModifier);
    EXPECT_EQ(names(), QStringList({"E-1", "E-2", "E-3"}));

    // The dragged item takes the place of the row it is dropped on and the others close up: row 0
    // dropped on row 2 ends last, and row 2 dropped on row 1 then ends in the middle.
    drag(0, onLastRow, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"E-2", "E-3", "E-1"}));
    drag(2, cellCentre(1, 2), Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"E-2", "E-1", "E-3"}));
    EXPECT_EQ(DialogService::script().beepCount(), 0);

    // Below the last row there is no row to drop on.
    list->ProcessFloat();
    list->resize(320, 600);
    // Worked out after the resize, since the cells may have moved. Five row heights below the
    // centre of the last row is still inside the enlarged grid but on no row, which rowAt reports
    // as a negative number.
    const QPoint belowRows(cellCentre(2, 2).x(), cellCentre(2, 2).y() + 5 * grid()->DefaultRowHeight());
    ASSERT_LT(grid()->rowAt(belowRows.y()), 0);
    drag(0, belowRows, Qt::ControlModifier);
    EXPECT_EQ(DialogService::script().beepCount(), 1);
    EXPECT_EQ(names(), QStringList({"E-2", "E-1", "E-3"}));
}

TEST_F(ListItems, CheckClickEditsTheRowAndLeavingItPosts)
{
    click(1, 0);
    EXPECT_EQ(itemState(), TDataSetState::dsEdit);
    EXPECT_TRUE(store->ClientDataSet2CHECK->AsBoolean());
    EXPECT_EQ(grid()->SelectedIndex(), 2); // the selection goes on to the name
    EXPECT_TRUE(grid()->Editing());

    // Moving to another row posts the pending check mark. The current record is then E-3, so E-2
    // has to be located again before its field is read.
    click(2, 2);
    EXPECT_EQ(itemState(), TDataSetState::dsBrowse);
    EXPECT_TRUE(store->ClientDataSet2->Locate(QStringLiteral("ITEMNAME"), QStringLiteral("E-2")));
    EXPECT_TRUE(store->ClientDataSet2CHECK->AsBoolean());
    EXPECT_TRUE(store->pDataModified2);
}

TEST_F(ListItems, OnlyTheNameColumnEdits)
{
    for (int column : {0, 1, 2}) {
        grid()->setCurrentIndex(grid()->model()->index(0, column));
        // Making a name cell current opens its editor without a further click; the other two
        // columns never open one.
        EXPECT_EQ(grid()->Editing(), column == 2) << column;
        EXPECT_EQ(bool(grid()->model()->flags(grid()->model()->index(0, column)) & Qt::ItemIsEditable), column == 2);
    }
}

TEST_F(ListItems, NameColumnFillsTheWidthAfterAResize)
{
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid());
    list->ProcessFloat();
    for (int width : {500, 340}) {
        list->resize(width, 480);
        // The name column gets what is left after room for a scroll bar and 42 pixels more. With a
        // 16 pixel scroll bar, a width of 500 leaves 442 and one of 340 leaves 282.
        EXPECT_EQ(grid()->columnWidth(2), width - scrollBar - 42) << width;
    }
    list->ProcessDock();
    // Resizing the dock site must resize the docked list with it, and the name column in turn.
    form->PanelDockSite->resize(410, 120);
    EXPECT_EQ(list->width(), 410);
    EXPECT_EQ(grid()->columnWidth(2), 410 - scrollBar - 42);
}

TEST_F(ListItems, StatusTagPicksFromThePickerAtTheCell)
{
    list->ProcessFloat();
    click(1, 2);
    const QPoint anchor = list->StatusAnchor();
    // Down from the window's top: the grid's 22 pixel offset, 1 more, then one row height for each
    // row above the cell, here one because row 1 is current.
    EXPECT_EQ(anchor, list->mapToGlobal(QPoint(18 + 8, 22 + 1 + 1 * grid()->DefaultRowHeight())));

    QPoint placedAt;
    bool stillFloating = false;
    // Queued before the click on the status cell, which does not return until the picker closes.
    // The captured locals therefore still exist when this runs.
    QTimer::singleShot(0, [&] {
        TFormStateMenu *menu = TFormStateMenu::Instance();
        ASSERT_TRUE(menu && menu->isVisible());
        // Lets pending activation events through before the list is looked at: another window
        // becoming active normally docks it, but the picker must not.
        QCoreApplication::processEvents();
        stillFloating = list->isWindow();
        placedAt = menu->pos();
        // The row number in the picker is the status value, so picking row 4 must store 4.
        const QModelIndex row4 = menu->StringGridStateList->model()->index(4, 1);
        QTest::mouseClick(menu->StringGridStateList->viewport(), Qt::LeftButton, Qt::NoModifier,
            menu->StringGridStateList->visualRect(row4).center());
    });
    click(1, 1);
    EXPECT_TRUE(stillFloating);
    EXPECT_EQ(placedAt.x(), anchor.x());
    EXPECT_EQ(itemState(), TDataSetState::dsEdit);
    EXPECT_EQ(store->ClientDataSet2STAT->AsInteger(), 4);
    EXPECT_EQ(grid()->SelectedIndex(), 2);

    // A cancelled pick changes nothing.
    store->ClientDataSet2->Post();
    QTimer::singleShot(0, [] { TFormStateMenu::Instance()->reject(); });
    list->ActionSetColorTag->trigger();
    EXPECT_EQ(itemState(), TDataSetState::dsBrowse);
    EXPECT_EQ(store->ClientDataSet2STAT->AsInteger(), 4);
}

TEST_F(ListItems, WhiteStatusIsOutlinedOthersFilled)
{
    setStatus(0, 0); // white
    setStatus(1, 1); // red
    list->ProcessFloat();
    // Without a selection or a current cell, no highlight colour gets mixed into the pixels
    // compared below.
    grid()->clearSelection();
    grid()->setCurrentIndex(QModelIndex());
    const QImage shot = cells()->grab().toImage();
    const auto pixel = [&](int row, int dx, int dy) {
        const QRect cell = grid()->visualRect(grid()->model()->index(row, 1));
        // The cell rectangle is in logical pixels but the grabbed image in device pixels, so the
        // point is scaled by the image's ratio. Offset (0, 0) is the corner of the status square,
        // 3 pixels inside the cell.
        return shot.pixelColor((cell.topLeft() + QPoint(3 + dx, 3 + dy)) * shot.devicePixelRatio());
    };
    // The square leaves 3 pixels free above and below. In a row 20 pixels high its side is 14 and
    // its centre lies 10 pixels from the top of the cell.
    const int side = grid()->DefaultRowHeight() - 6;
    EXPECT_NE(pixel(0, 0, 0), QColor(Qt::white)); // the outline
    EXPECT_EQ(pixel(0, side / 2, side / 2), QColor(Qt::white));
    EXPECT_EQ(pixel(1, 0, 0), QColor(255, 0, 0)); // no outline
    EXPECT_EQ(pixel(1, side / 2, side / 2), QColor(255, 0, 0));
}

// A new item still being inserted when Ctrl+arrow or a Ctrl-drag moves it: it is posted first with
// its own identifier and a SEQNO of its own, then moved.
class ListItemsInserting : public ListItems
{
protected:
    // Leaves an unposted row at index 1, between E-1 and E-2, which the three moves below start
    // from.
    void insertNewBeforeE2()
    {
        grid()->setFocus();
        click(1, 2); // E-2
        QTest::mouseClick(list->DBNavigator1->Button(nbInsert), Qt::LeftButton);
        ASSERT_EQ(itemState(), TDataSetState::dsInsert);
        store->ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("New")); // typed into the new row
    }

    void expectPostedAndMoved(const QStringList &expected)
    {
        EXPECT_EQ(itemState(), TDataSetState::dsBrowse);
        EXPECT_EQ(names(), expected);
        // Sets drop duplicates, so four entries from four rows mean that no value is shared.
        QSet<int> ids, seqs;
        TClientDataSet *items = store->ClientDataSet2;
        for (int row = 0; row < items->RecordCount(); ++row) {
            ids.insert(items->FieldValueAt(row, store->ClientDataSet2RECID).toInt());
            seqs.insert(items->FieldValueAt(row, store->ClientDataSet2SEQNO).toInt());
        }
        EXPECT_EQ(ids.size(), 4) << "every item its own identifier";
        // No item may be left with 0 as its identifier.
        EXPECT_FALSE(ids.contains(0));
        EXPECT_EQ(seqs.size(), 4) << "no two items share a place";
        EXPECT_TRUE(store->pDataModified2);
    }
};

TEST_F(ListItemsInserting, CtrlUp)
{
    insertNewBeforeE2();
    QTest::keyClick(grid(), Qt::Key_Up, Qt::ControlModifier);
    expectPostedAndMoved({ "New", "E-1", "E-2", "E-3" });
}

TEST_F(ListItemsInserting, CtrlDown)
{
    insertNewBeforeE2();
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ControlModifier);
    expectPostedAndMoved({ "E-1", "E-2", "New", "E-3" });
}

TEST_F(ListItemsInserting, CtrlDrag)
{
    insertNewBeforeE2();
    // The grid already counts the unposted row, so E-3 sits at row 3 and dropping there puts the
    // new item last.
    drag(1, cellCentre(3, 2), Qt::ControlModifier);
    expectPostedAndMoved({ "E-1", "E-2", "E-3", "New" });
}
