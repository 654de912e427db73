// Finding as the user types: the find bar opened with Ctrl+F or the top bar's button, the tree
// narrowed to the hits and their groups, the keys (↑ ↓ Enter Esc), clicks on hits, and that the
// tree, the entry table's current row and the detail page stay on one node while nothing is
// written to the data.

#include "EntrySearchIndex.h"
#include "TDBEdit.h"
#include "UiFixture.h"
#include "UnitQuillet3Find.h"
#include "WorkOffThread.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// 銀行 > Savings, 銀行 > ネット > ｶﾀｶﾅ銀行, Shops > ひらがな商店 / ＦＵＬＬ　Ｗｉｄｔｈ, Empty > Sub.
const NodeRow kRows[] = {
    // recid, level, title, entry, place, URL, ID, sub-ID, e-mail, description
    {1, 0, "銀行"},
    {2, 1, "Savings", true, -1, "https://bank.example/login", "alice01", "branch-7", "alice@example.jp",
        "Card PIN is in the safe"},
    {3, 1, "ネット"},
    {4, 2, "ｶﾀｶﾅ銀行", true, -1, "https://kana.example", "kana-user"},
    {5, 0, "Shops"},
    {6, 1, "ひらがな商店", true, -1, "", "shop-user"},
    {7, 1, "ＦＵＬＬ　Ｗｉｄｔｈ", true, -1, "", "wide-user"},
    {8, 0, "Empty"},
    {9, 1, "Sub"},
};

// Fixture that starts the program on kRows, keeps pointers to the find bar's widgets and remembers
// the tree as it looks before any finding. The tests press keys as a user would, then compare the
// visible rows through shownTree() and the agreement of tree, table and page through
// expectOnOneNode().
class Find : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeRows();
        start();
        form->show();
        form->activateWindow();
        // Without an active window hasFocus() is false for its widgets, and the focus checks in
        // the tests would fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        bar = form->findChild<QWidget *>(QStringLiteral("PanelFind"));
        edit = form->findChild<QLineEdit *>(QStringLiteral("edFind"));
        count = form->findChild<QLabel *>(QStringLiteral("LabelFindCount"));
        ASSERT_TRUE(bar && edit && count);
        // Holds the visible rows, so groups that are closed at the start hide their children here
        // too. Esc has to bring back this state, not a fully opened tree.
        wholeTree = shownTree();
    }

    void writeRows()
    {
        QList<NodeRow> rows(std::begin(kRows), std::end(kRows));
        // kRows is const, so the passwords go into a copy. They begin with Greek letters found in
        // no other field, so a search for them can hit nothing unless passwords are searched.
        for (NodeRow &r : rows)
            r.password = QStringLiteral("ΩΨ-secret-%1").arg(r.recid);
        writeDataFile(rows);
    }

    // Ctrl+F as the user presses it in the window.
    void openWithKeys()
    {
        // Sent to the tree, not to the bar, because the shortcut has to work from elsewhere in the
        // window. The ASSERTs below leave just this helper; the calling test goes on.
        QTest::keyClick(form->TreeView1, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(bar->isVisible());
        ASSERT_TRUE(edit->hasFocus());
    }

    // One key event per character; Japanese comes as the text of a key the keyboard has no code for.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // ASCII letters and digits go as ordinary key clicks. The rest, such as "-", "@", the
            // blank and kana, goes as an unknown key that carries the text. The loop steps through
            // UTF-16 units, which suits the characters used here.
            if (c.unicode() < 0x80 && c.isLetterOrNumber())
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    void key(Qt::Key k, QWidget *target = nullptr) { QTest::keyClick(target ? target : edit, k); }

    // The rows the tree shows, top to bottom, indented by level: what the user sees.
    QStringList shownTree() const
    {
        QStringList rows;
        QTreeWidget *tree = form->TreeView1;
        QTreeWidgetItem *item = nullptr;
        // itemBelow() needs a visible item to start from, so the first top-level item that is not
        // hidden is looked up. If the finding hides them all, item stays null and the list is
        // empty.
        for (int i = 0; i < tree->topLevelItemCount() && !item; ++i) {
            if (!tree->topLevelItem(i)->isHidden())
                item = tree->topLevelItem(i);
        }
        // itemBelow() gives the next row on display and passes over hidden items and closed
        // groups. Each parent adds two blanks, so ｶﾀｶﾅ銀行 under ネット under 銀行 comes out with four.
        for (; item; item = tree->itemBelow(item)) {
            int level = 0;
            for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
                ++level;
            rows << QString(level * 2, QLatin1Char(' ')) + item->text(0);
        }
        return rows;
    }

    QString currentTitle() const
    {
        const QTreeWidgetItem *current = form->TreeView1->currentItem();
        return current ? current->text(0) : QString();
    }

    // The selected node, the entry table's current row and the detail page show the same node.
    void expectOnOneNode(const char *title) const
    {
        const QTreeWidgetItem *current = form->TreeView1->currentItem();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->text(0), QString::fromUtf8(title));
        EXPECT_EQ(store->ClientDataSet1RECID->AsInteger(), TFormQuillet3::NodeRecID(current));
        const NodeRow *row = nullptr;
        for (const NodeRow &r : kRows) {
            if (r.recid == TFormQuillet3::NodeRecID(current))
                row = &r;
        }
        ASSERT_NE(row, nullptr);
        // A group has no detail page, so the panel must be hidden for it and its log-in ID is not
        // compared.
        EXPECT_EQ(form->PanelBaseInfo->isVisible(), row->entry) << title;
        if (row->entry) {
            EXPECT_EQ(form->DBEditID->text(), row->loginId) << title;
        }
    }

    void click(const QString &title)
    {
        QTreeWidgetItem *node = nodeByTitle(title);
        ASSERT_NE(node, nullptr);
        // The rectangle is empty for an item that is hidden or inside a closed group, so a click
        // on a row the user could not see fails here. It is in viewport coordinates, hence the
        // click on the viewport.
        const QRect rect = form->TreeView1->visualItemRect(node);
        ASSERT_FALSE(rect.isEmpty()) << title.toStdString() << " is not shown";
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    QWidget *bar = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *count = nullptr;
    QStringList wholeTree;
};

} // namespace

TEST_F(Find, TheMatchingRules)
{
    // Typed text and fields match across case, width and kana kind. "ﾋﾗｶﾞﾅ" writes its third sound
    // as two characters, ｶ and ﾞ, and still finds the single が; the blank in "full w" finds the
    // wide blank. Typing "銀行" hits ｶﾀｶﾅ銀行 by its title, and the group 銀行 is there as its parent,
    // which is why Savings is missing.
    const struct
    {
        const char *rule;
        const char *typed;
        QStringList shown;
        const char *selected; // the first hit, selected as the user types
    } rows[] = {
        {"title, any case", "SAVINGS", {"銀行", "  Savings"}, "Savings"},
        {"URL", "bank.example", {"銀行", "  Savings"}, "Savings"},
        {"log-in ID", "alice01", {"銀行", "  Savings"}, "Savings"},
        {"sub-ID", "branch-7", {"銀行", "  Savings"}, "Savings"},
        {"e-mail address", "@example.jp", {"銀行", "  Savings"}, "Savings"},
        {"description", "pin is", {"銀行", "  Savings"}, "Savings"},
        {"hiragana finds half-width katakana, both groups kept", "かたかな", {"銀行", "  ネット", "    ｶﾀｶﾅ銀行"},
            "ｶﾀｶﾅ銀行"},
        {"half-width katakana finds hiragana", "ﾋﾗｶﾞﾅ", {"Shops", "  ひらがな商店"}, "ひらがな商店"},
        {"half-width finds full-width", "full w", {"Shops", "  ＦＵＬＬ　Ｗｉｄｔｈ"}, "ＦＵＬＬ　Ｗｉｄｔｈ"},
        {"several hits under their groups", "-user",
            {"銀行", "  ネット", "    ｶﾀｶﾅ銀行", "Shops", "  ひらがな商店", "  ＦＵＬＬ　Ｗｉｄｔｈ"}, "ｶﾀｶﾅ銀行"},
        {"a group's own title is no hit", "銀行", {"銀行", "  ネット", "    ｶﾀｶﾅ銀行"}, "ｶﾀｶﾅ銀行"},
        {"the password is not searched", "ωψ", {}, "銀行"},
        {"no hit", "zzz", {}, "銀行"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.rule);
        openWithKeys();
        type(QString::fromUtf8(row.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(row.typed));
        EXPECT_EQ(shownTree(), row.shown);
        // With no hit the selection stays on 銀行, the node selected before the finding began.
        expectOnOneNode(row.selected);
        if (row.shown.isEmpty()) {
            EXPECT_EQ(count->text(), QStringLiteral("該当なし"));
        }
        // Ends the finding, so that the next row starts from the same tree and the same selected
        // node.
        key(Qt::Key_Escape);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(shownTree(), wholeTree) << "Esc shows the whole tree again";
        expectOnOneNode("銀行");
    }
}

TEST_F(Find, ArrowsMoveAmongTheHitsAndEnterKeepsTheHit)
{
    QTest::mouseClick(form->BtnFind, Qt::LeftButton);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(form->BtnFind->isChecked());
    // Hits kana-user, shop-user and wide-user in the order of the tree, so ｶﾀｶﾅ銀行 is number 1 of
    // 3.
    type(QStringLiteral("-USER"));
    expectOnOneNode("ｶﾀｶﾅ銀行");
    EXPECT_EQ(count->text(), QStringLiteral("1/3"));

    key(Qt::Key_Down);
    expectOnOneNode("ひらがな商店");
    EXPECT_EQ(count->text(), QStringLiteral("2/3"));
    key(Qt::Key_Down);
    expectOnOneNode("ＦＵＬＬ　Ｗｉｄｔｈ");
    key(Qt::Key_Down);
    expectOnOneNode("ＦＵＬＬ　Ｗｉｄｔｈ") ; // the last hit stays
    key(Qt::Key_Up);
    expectOnOneNode("ひらがな商店");
    EXPECT_TRUE(edit->hasFocus()) << "the arrows leave the typing where it is";

    // Typing on narrows the hits; the selected node stays while it is still a hit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    type(QStringLiteral("r"));
    expectOnOneNode("ひらがな商店");

    key(Qt::Key_Return);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(form->BtnFind->isChecked());
    // Shops stays open because it holds the kept hit. ネット was opened to show ｶﾀｶﾅ銀行 and is closed
    // again, so that entry is missing from the rows.
    EXPECT_EQ(shownTree(), QStringList({"銀行", "  Savings", "  ネット", "Shops", "  ひらがな商店", "  ＦＵＬＬ　Ｗｉｄｔｈ", "Empty"}))
        << "the whole tree, with the kept hit's group open and the groups the finding opened closed again";
    expectOnOneNode("ひらがな商店");
    EXPECT_TRUE(form->TreeView1->hasFocus());
}

TEST_F(Find, EscGoesBackToTheNodeSelectedBefore)
{
    // Another node than the one selected at the start, so going back to the first node would not
    // pass for going back to the earlier one.
    select(QStringLiteral("Shops"));
    const QStringList before = shownTree();
    expectOnOneNode("Shops");
    openWithKeys();
    // "a" hits Savings and ｶﾀｶﾅ銀行, the latter by its URL and ID. The arrows therefore move the
    // selection well away from Shops before Esc is pressed.
    type(QStringLiteral("a"));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_NE(currentTitle(), QStringLiteral("Shops"));
    key(Qt::Key_Escape);
    expectOnOneNode("Shops");
    EXPECT_EQ(shownTree(), before);
    EXPECT_FALSE(form->PanelBaseInfo->isVisible());
}

TEST_F(Find, AClickOnAHitSelectsItAndTheBarStays)
{
    openWithKeys();
    type(QStringLiteral("-"));
    // Four entries contain "-": Savings through "branch-7" and three through their log-in IDs.
    // With the groups 銀行, ネット and Shops that makes seven rows, and ひらがな商店 is the third hit.
    ASSERT_EQ(shownTree(), QStringList({"銀行", "  Savings", "  ネット", "    ｶﾀｶﾅ銀行", "Shops", "  ひらがな商店", "  ＦＵＬＬ　Ｗｉｄｔｈ"}));
    click(QStringLiteral("ひらがな商店"));
    expectOnOneNode("ひらがな商店");
    EXPECT_EQ(count->text(), QStringLiteral("3/4"));
    click(QStringLiteral("Savings"));
    expectOnOneNode("Savings");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(shownTree().size(), 7) << "the hits stay shown";

    // Enter in the tree, where the click left the focus, keeps the hit too.
    key(Qt::Key_Return, form->TreeView1);
    EXPECT_FALSE(bar->isVisible());
    expectOnOneNode("Savings");
}

TEST_F(Find, FindingWritesNothing)
{
    // Cleared first, so a flag set at the end can come only from the finding. The steps below
    // cover typing, arrows past the last hit, a click, and closing with both Enter and Esc.
    store->SetModifyFlag(0, false);
    const QString before = form->StatusPanelText(1);
    openWithKeys();
    type(QStringLiteral("e"));
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Down);
    click(QStringLiteral("Savings"));
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    openWithKeys();
    type(QStringLiteral("ｶﾅ"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(store->GetModifyFlag(0));
    EXPECT_EQ(form->StatusPanelText(1), before);
}

TEST_F(Find, AnEntryChangedWhileFindingIsFoundByItsNewText)
{
    openWithKeys();
    type(QStringLiteral("savings"));
    expectOnOneNode("Savings");
    // The user changes the log-in ID on the detail page and moves on.
    form->DBEditID->setFocus();
    form->DBEditID->selectAll();
    QTest::keyClicks(form->DBEditID, QStringLiteral("zebra9"));
    // Leaving the edit is what the user does next. No post is called here, so the new ID has to
    // reach both the table and the search index by itself.
    edit->setFocus();
    edit->selectAll();
    type(QStringLiteral("ZEBRA"));
    EXPECT_EQ(shownTree(), QStringList({"銀行", "  Savings"}));
    // Checked field by field, because expectOnOneNode would compare the edited ID with "alice01"
    // from kRows.
    EXPECT_EQ(currentTitle(), QStringLiteral("Savings"));
    EXPECT_EQ(store->ClientDataSet1RECID->AsInteger(), 2);
    EXPECT_EQ(store->ClientDataSet1LOGINID->AsString(), QStringLiteral("zebra9"));
    edit->selectAll();
    // The e-mail address holds "alice" without the digits, so "alice01" could be found only
    // through the old log-in ID.
    type(QStringLiteral("alice01"));
    EXPECT_TRUE(shownTree().isEmpty()) << "nor by its old text";
    key(Qt::Key_Escape);
}

TEST_F(Find, TheTreeChangingUnderTheFindingBreaksNothing)
{
    openWithKeys();
    type(QStringLiteral("user"));
    click(QStringLiteral("ひらがな商店"));
    // Queued before the action, which asks for confirmation and takes this answer.
    DialogService::script().queueAnswer(mrYes);
    form->ActionDeleteNode->trigger();
    EXPECT_EQ(nodeByTitle(QStringLiteral("ひらがな商店")), nullptr);
    // The deleted node was one of the hits and the selected one. The arrows must get along without
    // it, before any new typing has renewed the hits.
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    edit->selectAll();
    type(QStringLiteral("-user"));
    EXPECT_EQ(shownTree(), QStringList({"銀行", "  ネット", "    ｶﾀｶﾅ銀行", "Shops", "  ＦＵＬＬ　Ｗｉｄｔｈ"}));
    key(Qt::Key_Escape);
    // The remembered rows still fit after the deletion, because Shops was closed at the start and
    // the deleted entry was not among them.
    EXPECT_EQ(shownTree(), wholeTree);
    expectOnOneNode("銀行");
}

TEST_F(Find, CtrlFAgainSelectsTheTypedTextAndEmptyingItShowsTheWholeTree)
{
    openWithKeys();
    type(QStringLiteral("kana"));
    // One hit, ｶﾀｶﾅ銀行, with its two groups above it.
    EXPECT_EQ(shownTree().size(), 3);
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("kana"));
    // The whole text is selected, so a single Delete empties the edit. The bar stays open, and the
    // selection remains on the last hit instead of going back as with Esc.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(shownTree(), QStringList({"銀行", "  Savings", "  ネット", "    ｶﾀｶﾅ銀行", "Shops", "Empty"}))
        << "whole again; only the path to the selected hit stays open";
    expectOnOneNode("ｶﾀｶﾅ銀行");
    EXPECT_TRUE(count->text().isEmpty());
    key(Qt::Key_Escape);
    EXPECT_EQ(shownTree(), wholeTree) << "Esc closes the groups the finding opened, also those kept open meanwhile";
    expectOnOneNode("銀行");
}

TEST_F(Find, TheFirstCtrlFKeysTheEntriesWhileTheWindowGoesOnAndFindsTheSame)
{
    // The keys are made off the GUI thread: an event posted before Ctrl+F is delivered meanwhile.
    ASSERT_FALSE(form->Finder->index()->isBuilt());
    bool busy = false;
    // The timer fires when the event loop next runs. If openWithKeys built the keys without
    // letting events through, busy would still be false, or the timer would fire when the work was
    // already over.
    QTimer::singleShot(0, form.get(), [&] { busy = WorkOffThread::busy(); });
    openWithKeys();
    EXPECT_TRUE(busy) << "the keys were made before the event loop went on";
    // The index must be complete once Ctrl+F has been handled, so the typing that follows searches
    // all the entries.
    EXPECT_TRUE(form->Finder->index()->isBuilt());
    type(QStringLiteral("alice"));
    EXPECT_EQ(shownTree(), (QStringList {"銀行", "  Savings"}));
    EXPECT_EQ(currentTitle(), QStringLiteral("Savings"));
}
