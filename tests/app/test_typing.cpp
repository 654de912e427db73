// Typed text is never lost. Wherever the user types and whatever comes next, the last typed text
// is what the program shows and what it saves. One table: every place a user types, crossed with
// every next step, each driven by clicks and keys in the running program (controller, main window,
// its companion windows), the data checked on screen and then on disk.

#include "AppFixture.h"
#include "TDBEdit.h"
#include "TDBGrid.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"
#include "UnitDescription.h"
#include "UnitListItems.h"

#include <QAbstractItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>
#include <functional>

namespace {

constexpr int kEntry = 2; // the entry typed into; entry 3 is "elsewhere"

// Loads the file into a data module of its own, so the value comes from the disk and not from the
// running program's memory. The filter is switched off so that it can't hide the entry.
QString entryOnDisk(const QString &dataFile, const char *field)
{
    TDataModuleQuillet3 dm;
    dm.ClientDataSet1->LoadFromFile(dataFile);
    dm.ClientDataSet1->SetFiltered(false);
    return dm.ClientDataSet1->Lookup(QStringLiteral("RECID"), kEntry, QString::fromLatin1(field)).toString();
}

// Items point to their entry through REFRECID, so the rows are searched for the first one that
// belongs to kEntry. The marker returned without a match equals none of the typed texts and makes
// the failure readable.
QString itemOnDisk(const QString &listFile, const char *field)
{
    TDataModuleQuillet3 dm;
    dm.ClientDataSet2->LoadFromFile(listFile);
    dm.ClientDataSet2->SetFiltered(false);
    const TField *owner = dm.ClientDataSet2REFRECID;
    const TField *value = dm.ClientDataSet2->FindField(QString::fromLatin1(field));
    for (int i = 0; i < dm.ClientDataSet2->RecordCount(); ++i) {
        if (dm.ClientDataSet2->FieldValueAt(i, owner).toInt() == kEntry)
            return dm.ClientDataSet2->FieldValueAt(i, value).toString();
    }
    return QStringLiteral("<no item>");
}

} // namespace

class Typing : public ControllerTest
{
protected:
    // Belongs to the running program: startOnTheEntry() sets it anew each round, and it must not
    // be used between controller.reset() and the next start.
    TFormQuillet3 *main = nullptr;

    // Begins a round with freshly written data, so nothing typed in the round before can satisfy
    // this one's checks.
    void startOnTheEntry()
    {
        writeAppData(tmp.path());
        start();
        main = mainForm();
        activate(main);
        clickNode(kEntry);
        ASSERT_EQ(store->ClientDataSet1RECID->AsInteger(), kEntry);
    }

    // The result of the wait is dropped: a window that doesn't become active within two seconds
    // fails nothing here, but shows later through missing focus or wrong text.
    static void activate(QWidget *window)
    {
        window->show();
        window->raise();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window, 2000);
    }

    // The point (-1, -1) lies outside the widget and stands for its centre; other points are in
    // the widget's own coordinates.
    static void click(QWidget *widget, QPoint at = QPoint(-1, -1))
    {
        activate(widget->window());
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at == QPoint(-1, -1) ? widget->rect().center() : at);
        QCoreApplication::processEvents();
    }

    // Keys go wherever the focus is, as the user's keyboard does.
    static void typeKeys(const QString &text)
    {
        for (const QChar c : text) {
            // Looked up again for each character, because a key can open an editor or move the
            // focus, and the next key has to follow it.
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << "no control has the focus";
            // toLatin1() turns a character outside Latin-1 into 0, so the texts to type have to
            // stay within that set.
            QTest::keyClick(focus, c.toLatin1());
        }
        QCoreApplication::processEvents();
    }

    // Searches the tree at each call instead of keeping item pointers from one step to the next;
    // null when no node has the ID.
    QTreeWidgetItem *node(int recid) const
    {
        for (QTreeWidgetItem *n : main->NodesInOrder()) {
            if (TFormQuillet3::NodeRecID(n) == recid)
                return n;
        }
        return nullptr;
    }

    void clickNode(int recid)
    {
        QTreeWidget *tree = main->TreeView1;
        // visualItemRect() is in viewport coordinates, and the viewport is what receives an item
        // view's mouse events.
        click(tree->viewport(), tree->visualItemRect(node(recid)).center());
        QCoreApplication::processEvents(); // the click's end (automatic expansion)
    }

    void clickTab(int index)
    {
        QTabBar *tabs = main->PageControl1->tabBar();
        click(tabs, tabs->tabRect(index).center());
    }

    // Null also for a window that exists but is hidden, so callers can fall back to the tab.
    static TFormDescription *descriptionWindow()
    {
        TFormDescription *window = TFormDescription::Instance();
        return window && window->isVisible() ? window : nullptr;
    }

    // Unlike descriptionWindow() this doesn't ask for visibility: the list can be docked in the
    // main window or float, which isWindow() tells.
    static TFormListItems *listWindow() { return TFormListItems::Instance(); }
};

TEST_F(Typing, TheLastTypedTextIsShownAndSaved)
{
    // Where the user types: how to get there and type, how the user looks at the value again
    // afterwards, and the value on disk.
    struct Place
    {
        const char *name;
        std::function<void()> type; // types and returns the text the user now expects
        // The whole text expected in the field, which can be more than the last keys: " renamed"
        // typed after "gen 0" gives "gen 0 renamed".
        QString typed;
        std::function<QString()> look;
        std::function<QString()> disk;
    };
    // Built once, before a program runs. The lambdas capture this and read main when called, so
    // they work with each round's new window.
    const QList<Place> places = {
        {"the log-in ID edit",
            [this] {
                clickTab(0);
                click(main->DBEditID);
                typeKeys(QStringLiteral("id-typed"));
            },
            QStringLiteral("id-typed"),
            [this] {
                clickTab(0);
                return main->DBEditID->text();
            },
            [this] { return entryOnDisk(path("Quillet3.cds"), "LOGINID"); }},
        {"the description tab",
            [this] {
                clickTab(1);
                click(main->DBMemo1);
                typeKeys(QStringLiteral("tab text"));
            },
            QStringLiteral("tab text"),
            [this] {
                clickTab(1);
                return main->DBMemo1->toPlainText();
            },
            [this] { return entryOnDisk(path("Quillet3.cds"), "REMARKS"); }},
        {"the description window, opened at once after typing in the tab",
            [this] {
                clickTab(1);
                click(main->DBMemo1);
                typeKeys(QStringLiteral("tab "));
                click(main->BtnOpenSubWindo);
                TFormDescription *window = descriptionWindow();
                ASSERT_NE(window, nullptr);
                EXPECT_EQ(window->DBMemo1->toPlainText(), QStringLiteral("tab ")) << "the window opens with the tab's text";
                click(window->DBMemo1);
                // The click may put the cursor anywhere in the text. From the end, "tab " and
                // "window" give "tab window"; from the start they would give "windowtab ".
                QTest::keyClick(window->DBMemo1, Qt::Key_End, Qt::ControlModifier);
                typeKeys(QStringLiteral("window"));
            },
            QStringLiteral("tab window"),
            [this] {
                // The next step may have hidden the window, in which case the same text is looked
                // at in the tab.
                if (TFormDescription *window = descriptionWindow())
                    return window->DBMemo1->toPlainText();
                clickTab(1);
                return main->DBMemo1->toPlainText();
            },
            [this] { return entryOnDisk(path("Quillet3.cds"), "REMARKS"); }},
        {"a rename in the tree",
            [this] {
                // The entry is selected and the tree has the focus; the user takes a moment over the name.
                // A fixed wait on purpose: only once the double-click interval has passed is the click
                // that selected the entry a single one (which may start the rename by itself), and no
                // event tells when the tree has decided.
                QTest::qWait(QApplication::doubleClickInterval() + 100);
                // The click that selected the entry can have opened the editor by itself once the
                // double-click time was over. indexWidget() returns an open editor, and F2 is sent
                // only when there is none.
                if (!main->TreeView1->indexWidget(main->TreeView1->currentIndex()))
                    QTest::keyClick(main->TreeView1, Qt::Key_F2);
                // A freshly opened editor has its text selected, and typing would replace "gen 0";
                // End drops the selection and puts the cursor behind it.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
                typeKeys(QStringLiteral(" renamed"));
            },
            QStringLiteral("gen 0 renamed"),
            [this] {
                // Still being renamed: the user sees the editor.
                if (const auto *editor = qobject_cast<QLineEdit *>(main->TreeView1->indexWidget(main->TreeView1->currentIndex())))
                    return editor->text();
                return node(kEntry)->text(0);
            },
            [this] { return entryOnDisk(path("Quillet3.cds"), "TITLE"); }},
        {"a new list item's name, typed right after \"+\" on the empty list",
            [this] {
                clickTab(2);
                // Unlike clickNode(), this handles events only once after the click, so late work
                // of the click can still be pending when "+" is pressed.
                click(main->TreeView1->viewport(), main->TreeView1->visualItemRect(node(kEntry)).center());
                click(main->DBNavigator1->Button(nbInsert));
                typeKeys(QStringLiteral("item"));
            },
            QStringLiteral("item"),
            [this] {
                clickTab(2);
                const QAbstractItemModel *grid = listWindow()->DBGridListItems->model();
                // Column 2 holds the item's name. The row count is checked first, so a lost item
                // reads as a marker and not as an empty name.
                return grid->rowCount() > 0 ? grid->index(0, 2).data().toString() : QStringLiteral("<no row>");
            },
            [this] { return itemOnDisk(path("Quillet3List.cds"), "ITEMNAME"); }},
        {"a list item's description in the list window",
            [this] {
                clickTab(2);
                click(main->DBNavigator1->Button(nbInsert));
                typeKeys(QStringLiteral("named"));
                // Return ends the edit of the name, so the description is typed for an item that
                // already has one.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // The same button serves both tabs: on the description tab it opens the
                // description window, here it makes the list float.
                click(main->BtnOpenSubWindo);
                ASSERT_TRUE(listWindow()->isWindow()) << "floating";
                click(listWindow()->DBMemo1);
                typeKeys(QStringLiteral("item text"));
            },
            QStringLiteral("item text"),
            [this] {
                // A step can leave the list docked again, so it is floated once more before its
                // memo is read.
                if (!listWindow()->isWindow()) {
                    clickTab(2);
                    click(main->BtnOpenSubWindo);
                }
                return listWindow()->DBMemo1->toPlainText();
            },
            [this] { return itemOnDisk(path("Quillet3List.cds"), "ITEMDESC"); }},
    };

    // What comes next; ends: the program is over and only the disk is left to look at.
    struct Next
    {
        const char *name;
        std::function<void()> act;
        bool ends;
    };
    QWidget other; // another program's window
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(200, 100);
    const QList<Next> nexts = {
        {"a click on another entry", [this] { clickNode(3); }, false},
        {"another window",
            [this, &other] {
                activate(&other);
                // Hidden before the main window is activated, so that it can't keep the focus; the
                // edit has lost and regained it by then.
                other.hide();
                activate(main);
            },
            false},
        {"another tab",
            [this] {
                activate(main);
                // Picks a tab that isn't the current one: from 0 it goes to 1, from 1 or 2 it goes
                // to 0.
                clickTab(main->PageControl1->currentIndex() == 0 ? 1 : 0);
            },
            false},
        {"ﾃﾞｰﾀを保存", [this] { main->ActionCheckpoint->trigger(); }, false},
        {"閉じてロック, then the tray opens the window again",
            [this] {
                main->ActionHideWithLock->trigger();
                EXPECT_FALSE(main->isVisible());
                controller->TrayIcon1MouseUp(QSystemTrayIcon::Trigger);
                activate(main);
            },
            false},
        {"終了 from the tray", [this] { controller->PopupMenuTrayTerminate->trigger(); }, true},
        {"SIGTERM",
            [this] {
                ::raise(SIGTERM);
                // raise() only delivers the signal; the program closes while the event loop runs,
                // so that is waited for.
                EXPECT_TRUE(QTest::qWaitFor([&] { return controller->Closed(); }));
            },
            true},
    };

    // Six places and seven steps make 42 rounds, each with new data and a new program, so one
    // round's loss can't hide in another.
    for (const Place &place : places) {
        for (const Next &next : nexts) {
            SCOPED_TRACE(std::string(place.name) + ", then " + next.name);
            startOnTheEntry();
            place.type();
            next.act();
            if (!next.ends) {
                // Needed after the click on entry 3. In the other cases a further click is
                // avoided, since it could itself complete an edit that the step had left open.
                if (store->ClientDataSet1RECID->AsInteger() != kEntry)
                    clickNode(kEntry); // back to the entry typed into
                EXPECT_EQ(place.look().toStdString(), place.typed.toStdString()) << "shown";
                // Comes after the look, so the screen is judged before saving can change it. The
                // steps that end the program get no such save: their own closing has to have
                // written the text.
                mainForm()->ActionCheckpoint->trigger();
            } else {
                EXPECT_TRUE(controller->Closed());
            }
            EXPECT_EQ(place.disk().toStdString(), place.typed.toStdString()) << "saved";
            // The controller goes before the store its windows work on. Both are dropped here
            // because the fixture's TearDown() runs once for the whole table, not once a round.
            controller.reset();
            store.reset();
        }
    }
}


