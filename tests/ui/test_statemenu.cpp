// The status picker: placing against the work area, drawing, and every way to pick or cancel.

#include "DialogService.h"
#include "UnitQuillet3.h"
#include "UnitStateMenu.h"
#include "WideHeaderStyle.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QImage>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Opens the status picker modally, acts on it from inside its event loop and checks what Execute
// returns: the picked row, or -1 for a cancel. Each test hands run() a status, an anchor and an
// act; the act sees the live picker, and whatever it wants to keep must be copied out before the
// picker closes. The picker belongs to the sender widget and is used again while that widget
// lives. The status names and colours are global, so they are reset before and after each test.
class StateMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetStatusTable();
        sender = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        sender.reset(); // the picker goes with its owner
        ResetStatusTable();
    }

    // Runs Execute and acts on the picker while it is open modally. An act that leaves it open
    // is closed as cancelled, so a test never hangs.
    int run(int stat, const QPoint &anchor, const std::function<void(TFormStateMenu *)> &act)
    {
        // Posted before Execute, which blocks until the picker closes. The picker counts as closed
        // once it is hidden, so an act that has picked a row is not overwritten by the reject.
        QTimer::singleShot(0, [act] {
            TFormStateMenu *menu = TFormStateMenu::Instance();
            ASSERT_TRUE(menu && menu->isVisible());
            act(menu);
            if (menu->isVisible())
                menu->reject();
        });
        return TFormStateMenu::Execute(sender.get(), stat, anchor);
    }

    // Mouse events for the cells go to the viewport, and rowCenter() gives its positions in the
    // same coordinates.
    static QWidget *cells(TFormStateMenu *menu) { return menu->StringGridStateList->viewport(); }
    static QPoint rowCenter(TFormStateMenu *menu, int row)
    {
        return menu->StringGridStateList->visualRect(menu->StringGridStateList->model()->index(row, 1)).center();
    }

    // The available area leaves out taskbars and the like, and may therefore start below the top
    // of the screen.
    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    std::unique_ptr<QWidget> sender;
};

TEST_F(StateMenu, PutsTheCurrentRowAtTheAnchorWithinTheWorkArea)
{
    struct Case
    {
        int stat;
        QPoint anchor;
        int top;
    };
    // One past the last usable line; QRect::bottom() would give one less.
    const int bottom = workArea().top() + workArea().height();
    // The picker goes up by 15 for each row above the current one, then down by 3. Row 3 at 300
    // gives 258. Row 7 at 50 would give 50 - 105 + 3 = -52 and is held at 0. Row 0 at bottom - 10
    // would run past the edge with a height of 124, so it is moved up to end there.
    const Case cases[] = {
        {3, QPoint(100, 300), 300 - 45 + 3}, // row 3 at the anchor's height
        {7, QPoint(20, 50), 0}, // would start above the screen
        {0, QPoint(40, bottom - 10), bottom - 124}, // would reach below the work area
    };
    for (const Case &c : cases) {
        QRect placed;
        int highlighted = -1;
        run(c.stat, c.anchor, [&](TFormStateMenu *menu) {
            placed = menu->geometry();
            highlighted = menu->StringGridStateList->currentRow();
            EXPECT_EQ(menu->StringGridStateList->currentColumn(), 1);
        });
        EXPECT_EQ(placed.topLeft(), QPoint(c.anchor.x(), c.top)) << c.stat;
        // Eight rows of 15 and columns of 15 and 150 make 165 by 120; the window is 4 larger each
        // way.
        EXPECT_EQ(placed.size(), QSize(169, 124));
        EXPECT_EQ(highlighted, c.stat);
    }
}

TEST_F(StateMenu, LeftClickPicksTheRow)
{
    // Row 2 is the status the picker opens on. Clicking it must still return 2 and not count as a
    // cancel.
    for (int row : {5, 0, 2}) {
        const int picked = run(2, QPoint(10, 200), [row](TFormStateMenu *menu) {
            QTest::mouseClick(cells(menu), Qt::LeftButton, Qt::NoModifier, rowCenter(menu, row));
        });
        EXPECT_EQ(picked, row);
    }
}

TEST_F(StateMenu, EveryOtherWayOutCancels)
{
    struct Case
    {
        const char *what;
        std::function<void(TFormStateMenu *)> act;
    };
    const Case cases[] = {
        {"right click",
            [](TFormStateMenu *m) { QTest::mouseClick(cells(m), Qt::RightButton, Qt::NoModifier, rowCenter(m, 4)); }},
        {"middle click",
            [](TFormStateMenu *m) { QTest::mouseClick(cells(m), Qt::MiddleButton, Qt::NoModifier, rowCenter(m, 4)); }},
        {"mouse leaves",
            [](TFormStateMenu *m) {
                // The event is sent to the grid itself, while the clicks above go to its viewport.
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(m->StringGridStateList, &leave);
            }},
        {"escape", [](TFormStateMenu *m) { QTest::keyClick(m->StringGridStateList, Qt::Key_Escape); }},
        {"left release over no cell",
            [](TFormStateMenu *m) { QTest::mouseRelease(cells(m), Qt::LeftButton, Qt::NoModifier, QPoint(400, 60)); }},
    };
    for (const Case &c : cases) {
        // Recorded inside the act, because run() rejects a picker that is still open and that
        // gives -1 as well. Without this flag a way out that does nothing would pass.
        bool closed = false;
        const int picked = run(6, QPoint(10, 200), [&](TFormStateMenu *m) {
            c.act(m);
            closed = !m->isVisible();
        });
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(picked, -1) << c.what;
    }
}

TEST_F(StateMenu, KeysOnlyMoveTheHighlight)
{
    bool open = false;
    int row = -1;
    // The down key moves from row 1 to 2, and neither Return nor Enter accepts it. The -1 comes
    // from the reject in run(), which is why the open state is sampled inside the act.
    const int picked = run(1, QPoint(10, 200), [&](TFormStateMenu *m) {
        QTest::keyClick(m->StringGridStateList, Qt::Key_Down);
        QTest::keyClick(m->StringGridStateList, Qt::Key_Return);
        QTest::keyClick(m->StringGridStateList, Qt::Key_Enter);
        open = m->isVisible();
        row = m->StringGridStateList->currentRow();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(picked, -1);
}

TEST_F(StateMenu, NamesAreTakenOnceColoursAtEveryDrawing)
{
    // This first run builds the picker and fixes its names. The second run uses the same sender,
    // so it shows the old name for status 2 but paints the new colour.
    run(0, QPoint(10, 200),
        [](TFormStateMenu *m) { EXPECT_EQ(m->StringGridStateList->item(2, 1)->text(), QStringLiteral("色の説明2")); });
    ListStatusNames[2] = QStringLiteral("済み");
    ListStatusColors[2] = 0x00FF0000; // $00BBGGRR: blue
    QImage shot;
    QString name;
    run(0, QPoint(10, 200), [&](TFormStateMenu *m) {
        name = m->StringGridStateList->item(2, 1)->text();
        shot = m->StringGridStateList->viewport()->grab().toImage();
    });
    EXPECT_EQ(name, QStringLiteral("色の説明2"));
    // A margin of 3 plus half of a 10 pixel square. With rows of 15, row 2 gives the point (8,
    // 38); it is scaled below because the grabbed image counts device pixels.
    const QPoint squareCentre(3 + 5, 2 * TFormStateMenu::kRowHeight + 3 + 5);
    EXPECT_EQ(shot.pixelColor(squareCentre * shot.devicePixelRatio()), QColor(0, 0, 255));
}

TEST_F(StateMenu, KeepsItsDesignedColumnsWhateverTheStyleAndFonts)
{
    // Eight different colours, so a square drawn in the wrong row cannot match by chance.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::black, Qt::white};
    // Red goes into the low byte, green is shifted by 8 and blue by 16: yellow (255, 255, 0)
    // becomes 0x00FFFF.
    for (int s = 0; s < StatusSlotCount; ++s) // $00BBGGRR
        ListStatusColors[size_t(s)] = TColorValue(colours[s].red() | colours[s].green() << 8 | colours[s].blue() << 16);
    for (const bool wideHeaders : {false, true}) {
        std::unique_ptr<WideHeaderStyle> style;
        if (wideHeaders)
            style = std::make_unique<WideHeaderStyle>();
        sender = std::make_unique<QWidget>(); // a picker of its own, built under this style
        // The first and the last row as the current one, since making a cell current is what could
        // scroll the grid.
        for (const int stat : {0, 7}) {
            QImage shot;
            QList<QRect> names;
            // Stays -1 if the act never ran, so the check for 0 cannot pass on an untouched value.
            int scrolled = -1;
            run(stat, QPoint(10, 200), [&](TFormStateMenu *m) {
                shot = m->StringGridStateList->viewport()->grab().toImage();
                scrolled = m->StringGridStateList->horizontalScrollBar()->value();
                for (int r = 0; r < StatusSlotCount; ++r)
                    names.append(m->StringGridStateList->visualRect(m->StringGridStateList->model()->index(r, 1)));
            });
            const auto where = [&] { return testing::Message() << "wide headers " << wideHeaders << ", status " << stat; };
            EXPECT_EQ(scrolled, 0) << where();
            for (int r = 0; r < StatusSlotCount; ++r) {
                const QPoint squareCentre(3 + 5, r * TFormStateMenu::kRowHeight + 3 + 5);
                EXPECT_EQ(shot.pixelColor(squareCentre * shot.devicePixelRatio()), colours[r]) << where() << ", row " << r;
                // value() gives an empty rectangle for a missing row, so the comparison fails
                // cleanly where an index operator would assert.
                EXPECT_EQ(names.value(r), QRect(15, r * 15, 150, 15)) << where() << ", row " << r;
            }
        }
        // The picker goes with its owner while the style it was built under is still alive.
        sender.reset();
    }
}
