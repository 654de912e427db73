// Editing the tree: the adds with their default titles, the tree menu, rename in place, delete,
// expand and collapse, and the mouse on the tree.

#include "Shell.h"
#include "UiFixture.h"
#include "UnitQuillet3Find.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

const QString kSelectGroup = QStringLiteral("ｸﾞﾙｰﾌﾟを選択してください");

// Runs the form on a small tree in which each node has one special trait: E has list items, D a
// description, and S a child that keeps it from being deleted.
class TreeEdit : public MainWindowTest
{
protected:
    // G(1) > [E(2) with two items, S(3) > [F(4)]], H(5), and an entry D(6) under H with a description.
    void startWithTree()
    {
        // The file is written with no list items, so the two inserted for E below are the only
        // ones in the table. The delete test relies on this when it expects an empty table at the
        // end.
        writeDataFile(
            {{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("E"), true}, {3, 1, QStringLiteral("S")},
                {4, 2, QStringLiteral("F"), true}, {5, 0, QStringLiteral("H")}, {6, 1, QStringLiteral("D"), true}},
            QStringLiteral("Quillet3.cds"), 0);
        start();
        // Two list items for E, a description for D.
        select(QStringLiteral("E"));
        for (const char *name : {"one", "two"}) {
            // Each new item goes to the entry selected at that moment, so E has to be selected
            // before the loop.
            store->ClientDataSet2->Insert();
            store->ClientDataSet2ITEMNAME->SetAsString(QString::fromLatin1(name));
            store->ClientDataSet2->Post();
        }
        select(QStringLiteral("D"));
        store->ClientDataSet1->Edit();
        store->ClientDataSet1REMARKS->SetAsString(QStringLiteral("説明"));
        store->ClientDataSet1->Post();
        // The items and the description are now in the tables but not in the file. Taking the flag
        // down lets a test see its own changes alone.
        store->SetModifyFlag(0, false);
        form->show();
        DialogService::script().clear();
    }

    // The result is an invalid QVariant when no row has this RECID; the delete test uses that to
    // tell whether a row is gone.
    QVariant stored(int recid, const char *field) const
    {
        return store->ClientDataSet1->Lookup(QStringLiteral("RECID"), recid, QString::fromLatin1(field));
    }

    // The row the entry table stands on, which is not necessarily the tree's current node. Tests
    // compare the two to show that they are in step.
    int currentRecID() const { return store->ClientDataSet1RECID->AsInteger(); }

    // The node must be visible, with its parents expanded, to have a rectangle. Rows move when
    // nodes open or close, so the point has to be computed anew after each such change.
    QPoint centreOf(const QString &title) const { return form->TreeView1->visualItemRect(nodeByTitle(title)).center(); }
};

} // namespace

TEST_F(TreeEdit, AddsNumberTheirTitlesAndARefusedAddTakesNoNumber)
{
    DialogService::script().queueAnswer(mrNo); // no sample data
    start();
    form->show();
    DialogService::script().clear();

    // On an empty tree only the top group can be added.
    form->PopupMenuTreePopup();
    // The states are set when the popup handler runs, so the test calls it again after each change
    // of the current node before it looks at the actions.
    EXPECT_FALSE(form->ActionAddEntryNode->isEnabled());
    EXPECT_FALSE(form->ActionAddSubGroupNode->isEnabled());
    EXPECT_TRUE(form->ActionAddGroupNode->isEnabled());

    form->ActionAddGroupNodeExecute();
    EXPECT_EQ(treeShape(), QStringList {"ｸﾞﾙｰﾌﾟ0(0)"});
    // Title numbers start at 0 and RECIDs at 1, so the group called 0 has RECID 1. Groups and
    // entries share one sequence: the entry added next is 1 with RECID 2.
    EXPECT_EQ(TFormQuillet3::NodeRecID(form->TreeView1->currentItem()), 1) << "the first node of an empty table";
    EXPECT_EQ(currentRecID(), 1);
    // The tree has a widget at the current index only while an editor is open there.
    EXPECT_NE(form->TreeView1->indexWidget(form->TreeView1->currentIndex()), nullptr) << "its label is being edited";
    EXPECT_FALSE(form->PanelBaseInfo->isVisibleTo(form.get()));

    form->PopupMenuTreePopup();
    EXPECT_TRUE(form->ActionAddEntryNode->isEnabled());
    form->ActionAddEntryNodeExecute();
    EXPECT_EQ(currentRecID(), 2) << "the new entry is selected with its row";
    EXPECT_TRUE(form->PanelBaseInfo->isVisibleTo(form.get()));

    // With the entry current, adding below it is refused and uses up no number.
    form->PopupMenuTreePopup();
    EXPECT_FALSE(form->ActionAddEntryNode->isEnabled());
    EXPECT_FALSE(form->ActionAddSubGroupNode->isEnabled());
    // The handlers are called directly, past the two disabled actions, to show that they refuse by
    // themselves.
    form->ActionAddEntryNodeExecute();
    form->ActionAddSubGroupNodeExecute();
    EXPECT_EQ(shownTexts(), (QStringList {kSelectGroup, kSelectGroup}));
    EXPECT_EQ(DialogService::script().dialogs().first().kind, mtWarning);
    EXPECT_EQ(DialogService::script().beepCount(), 2);

    select(QStringLiteral("ｸﾞﾙｰﾌﾟ0"));
    // The proof that the refusals took no number: the next node is titled 2 and gets RECID 3,
    // directly after the entry with 1 and 2.
    form->ActionAddSubGroupNodeExecute();
    EXPECT_EQ(treeShape(), (QStringList {"ｸﾞﾙｰﾌﾟ0(0)", "ｴﾝﾄﾘ1(1)", "ｸﾞﾙｰﾌﾟ2(1)"}));
    EXPECT_EQ(currentRecID(), 3);

    struct Expect
    {
        int recid;
        const char *title;
        bool entry;
    };
    for (const Expect &e : {Expect {1, "ｸﾞﾙｰﾌﾟ0", false}, Expect {2, "ｴﾝﾄﾘ1", true}, Expect {3, "ｸﾞﾙｰﾌﾟ2", false}}) {
        EXPECT_EQ(stored(e.recid, "TITLE").toString(), QString::fromUtf8(e.title));
        EXPECT_EQ(stored(e.recid, "TYPEENTRY").toBool(), e.entry);
        EXPECT_EQ(stored(e.recid, "DefaultPage").toInt(), 0);
        EXPECT_EQ(stored(e.recid, "ENABLESUBID").toBool(), false);
    }
    EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("変更"));

    // Saved, the new nodes come back in their places.
    form->ActionCheckpointExecute();
    start();
    EXPECT_EQ(treeShape(), (QStringList {"ｸﾞﾙｰﾌﾟ0(0)", "ｴﾝﾄﾘ1(1)", "ｸﾞﾙｰﾌﾟ2(1)"}));
}

// A new user without the sample data sees in the empty tree where groups come from, and only
// there and only until the first group exists.
TEST_F(TreeEdit, TheEmptyTreeTellsHowToAddTheFirstGroup)
{
    DialogService::script().queueAnswer(mrNo); // no sample data
    start();
    form->show();
    // The clicks below go to real positions, so the window has to be on the screen with its layout
    // done before the hint's geometry is used.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTreeWidget *tree = form->TreeView1;
    // The hint is a label inside the viewport, so its geometry is in viewport coordinates and can
    // be passed to the click as it stands.
    auto *hint = tree->viewport()->findChild<QLabel *>(QStringLiteral("EmptyViewHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(QStringLiteral("右ｸﾘｯｸ")));
    EXPECT_TRUE(hint->text().contains(form->ActionAddGroupNode->text())) << "it names the menu item";

    // The right click on the hint opens the tree menu, whose first group ends the hint.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, hint->geometry().center());
    QMenu *menu = form->PopupMenuTree;
    // The menu opens through the event loop, so the test waits for it. Its items have a usable
    // geometry only once it has been laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    auto *addGroup = menu->findChild<QAction *>(QStringLiteral("PopUpAddGroupNode"));
    ASSERT_NE(addGroup, nullptr);
    const QRect item = menu->actionGeometry(addGroup);
    ASSERT_FALSE(item.isEmpty());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, item.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 1; }));
    EXPECT_FALSE(hint->isVisible());

    // Deleting the last group brings it back; a tree with groups never shows it.
    QTest::keyClick(tree, Qt::Key_Escape); // leave the new group's name as it is
    // The delete question comes up inside trigger(), so the answer is queued first.
    DialogService::script().queueAnswer(mrYes);
    form->ActionDeleteNode->trigger();
    ASSERT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(hint->isVisible());
    // The first window goes before the second session begins. From here on tree and hint point to
    // deleted widgets, which is why the last line looks both up again.
    form.reset();
    startWithTree();
    EXPECT_FALSE(form->TreeView1->viewport()->findChild<QLabel *>(QStringLiteral("EmptyViewHint"))->isVisible());
}

// Three renames of the same node: a plain one, one too long for the field, and one made while the
// entry table stands on another row.
TEST_F(TreeEdit, RenameInPlaceWritesTheTitleOnlyForTheCurrentRow)
{
    startWithTree();
    select(QStringLiteral("S"));
    // Opens the editor on the current node, replaces its text and commits with Return. A failed
    // ASSERT leaves only this lambda and not the test, so the checks after the call still run.
    const auto rename = [&](const QString &text) {
        form->ActionEditNodeNameExecute();
        auto *editor = qobject_cast<QLineEdit *>(form->TreeView1->indexWidget(form->TreeView1->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor commits through the event queue
    };
    rename(QStringLiteral("新しい名前"));
    EXPECT_EQ(nodeByTitle(QStringLiteral("新しい名前")), form->TreeView1->currentItem());
    EXPECT_EQ(stored(3, "TITLE").toString(), QStringLiteral("新しい名前"));
    EXPECT_EQ(store->ClientDataSet1->State(), TDataSetState::dsBrowse) << "posted";
    EXPECT_TRUE(store->GetModifyFlag(1));

    // Longer than the field holds: whole in the tree, cut in the row (80 bytes = 40 double-byte characters).
    const QString longName(45, QChar(u'長'));
    rename(longName);
    EXPECT_EQ(form->TreeView1->currentItem()->text(0), longName);
    // Each of these characters takes two bytes, so 45 of them need 90 and the 80 bytes of the
    // field hold 40. The tree keeps all 45, as the line before shows.
    EXPECT_EQ(stored(3, "TITLE").toString(), QString(40, QChar(u'長')));

    // The entry table moved away from the node: the edit is dropped and the node keeps its text.
    store->ClientDataSet1->Locate(QStringLiteral("RECID"), 5);
    rename(QStringLiteral("lost"));
    EXPECT_EQ(form->TreeView1->currentItem()->text(0), longName);
    // The table stands on H while the tree's current node is still S. Writing the text to the
    // current row would have renamed H, so H's title is the one to check.
    EXPECT_EQ(stored(5, "TITLE").toString(), QStringLiteral("H"));
    EXPECT_TRUE(shownTexts().isEmpty()) << "a silent refusal";
}

TEST_F(TreeEdit, DeleteAsksFirstAndRefusesANodeWithChildren)
{
    startWithTree();
    // The cases run in order on one tree, and each starts from the shape the one before left. S is
    // refused while F lies below it and can be deleted once F is gone.
    struct Case
    {
        const char *title;
        TModalResult answer;
        const char *question; // empty: refused without a question
        QStringList shape; // afterwards
    };
    const QStringList all {"G(0)", "E(1)", "S(1)", "F(2)", "H(0)", "D(1)"};
    const Case cases[] = {
        {"S", mrYes, "", all},
        {"F", mrNo, "ｴﾝﾄﾘ「F」を削除します。", all},
        {"F", mrYes, "ｴﾝﾄﾘ「F」を削除します。", {"G(0)", "E(1)", "S(1)", "H(0)", "D(1)"}},
        {"S", mrNo, "ﾉｰﾄﾞ「S」を削除します。", {"G(0)", "E(1)", "S(1)", "H(0)", "D(1)"}},
        {"S", mrYes, "ﾉｰﾄﾞ「S」を削除します。", {"G(0)", "E(1)", "H(0)", "D(1)"}},
        {"E", mrYes, "ｴﾝﾄﾘ「E」を削除します。", {"G(0)", "H(0)", "D(1)"}},
    };
    for (const Case &c : cases) {
        const QString title = QString::fromUtf8(c.title);
        select(title);
        // Noted before the delete, since afterwards the table stands on another row.
        const int recid = currentRecID();
        DialogService::script().clear();
        // The refused case gets an answer too, but it must show a warning and not the question, as
        // the kind checked below tells.
        DialogService::script().queueAnswer(c.answer);
        form->ActionDeleteNodeExecute();
        ASSERT_EQ(DialogService::script().dialogs().size(), 1) << c.title;
        const ShownDialog &shown = DialogService::script().dialogs().first();
        if (*c.question) {
            EXPECT_EQ(shown.text, QString::fromUtf8(c.question));
            EXPECT_EQ(shown.kind, mtConfirmation);
        } else {
            EXPECT_EQ(shown.text, QStringLiteral("先にｻﾌﾞﾉｰﾄﾞを削除してください"));
            EXPECT_EQ(shown.kind, mtWarning);
            EXPECT_EQ(DialogService::script().beepCount(), 1);
        }
        EXPECT_EQ(treeShape(), c.shape) << c.title;
        // A row may be gone only if the question was asked and answered Yes. In the other cases it
        // must still be found.
        const bool deleted = c.answer == mrYes && *c.question;
        EXPECT_EQ(stored(recid, "RECID").isValid(), !deleted) << c.title;
        // Selection and entry table are on one row again.
        ASSERT_NE(form->TreeView1->currentItem(), nullptr);
        EXPECT_EQ(TFormQuillet3::NodeRecID(form->TreeView1->currentItem()), currentRecID()) << c.title;
    }
    // E's list items went with it, and both tables count as changed.
    store->ClientDataSet2->SetFiltered(false);
    // With the filter off, the items of all entries are counted and not just those of the selected
    // one. E had the only two, so none may be left.
    EXPECT_EQ(store->ClientDataSet2->RecordCount(), 0);
    EXPECT_TRUE(store->GetModifyFlag(1));
    // Flag 1 stands for the entry table and flag 2 for the list table. Flag 2 is up because E's
    // items were deleted along with E.
    EXPECT_TRUE(store->GetModifyFlag(2));
    EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("変更"));
}

// The enabled states are checked by calling the popup handler for two groups and an entry. After
// that, a real right click on another node shows that the selection moves before the menu opens.
TEST_F(TreeEdit, TreeMenuOffersEntryAndSubGroupOnlyOnAGroup)
{
    startWithTree();
    for (const auto &[title, onGroup] : {std::pair {"G", true}, std::pair {"E", false}, std::pair {"S", true}}) {
        select(QString::fromLatin1(title));
        form->PopupMenuTreePopup();
        EXPECT_EQ(form->ActionAddEntryNode->isEnabled(), onGroup) << title;
        EXPECT_EQ(form->ActionAddSubGroupNode->isEnabled(), onGroup) << title;
        for (QAction *always : {form->ActionAddGroupNode, form->ActionEditNodeName, form->ActionDeleteNode,
                 form->ActionExpand, form->ActionCollapse})
            EXPECT_TRUE(always->isEnabled()) << title;
    }
    // A right-button release selects the node under the pointer and opens the menu.
    select(QStringLiteral("G"));
    QTest::mouseClick(form->TreeView1->viewport(), Qt::RightButton, Qt::NoModifier, centreOf(QStringLiteral("H")));
    EXPECT_EQ(currentRecID(), 5);
    EXPECT_TRUE(form->PopupMenuTree->isVisible());
    // An open popup would catch the mouse input meant for the windows below it, so it is closed
    // again.
    form->PopupMenuTree->hide();
}

TEST_F(TreeEdit, CtrlClickShowsTheListThenTheDescriptionPage)
{
    startWithTree();
    // Everything is opened so that each of the four nodes has a rectangle to click on.
    form->ActionExpandExecute();
    // The page follows from what the node has: E has two items and goes to page 2, D has a
    // description and goes to page 1. F is an entry with neither and G is a group, so both stay on
    // page 0.
    struct Case
    {
        const char *title;
        int page; // after a Ctrl-click, starting from the base-info page
    };
    for (const Case &c : {Case {"E", 2}, Case {"D", 1}, Case {"F", 0}, Case {"G", 0}}) {
        select(QString::fromLatin1(c.title));
        // Each pass starts from page 0, otherwise F and G could pass or fail because of the page
        // the case before had left.
        form->PageControl1->setCurrentIndex(0);
        QTest::mouseClick(
            form->TreeView1->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(QString::fromLatin1(c.title)));
        EXPECT_EQ(form->PageControl1->currentIndex(), c.page) << c.title;
        EXPECT_EQ(form->TreeView1->currentItem(), nodeByTitle(QString::fromLatin1(c.title)))
            << "a Ctrl-click keeps the node selected";
    }
}

TEST_F(TreeEdit, DoubleClickOnAnEntryWithAUrlPressesTheUrlButton)
{
    startWithTree();
    // With the shell scripted, opening a URL is recorded in ShellService::script().calls(), where
    // the end of the test counts it.
    const ScriptedServices shell(ScriptedServices::Shell);
    form->ActionExpandExecute();
    select(QStringLiteral("F"));
    store->ClientDataSet1->Edit();
    store->ClientDataSet1URL->SetAsString(QStringLiteral("https://example.com/"));
    store->ClientDataSet1->Post();
    for (const char *title : {"E", "F"}) {
        const QPoint at = centreOf(QString::fromLatin1(title));
        // A user's double click begins with a plain click, which selects the node, so the test
        // sends both.
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(form->TreeView1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Another button's double click on F opens nothing.
    for (const Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseDClick(form->TreeView1->viewport(), other, Qt::NoModifier, centreOf(QStringLiteral("F")));
        QTest::mouseRelease(form->TreeView1->viewport(), other, Qt::NoModifier, centreOf(QStringLiteral("F")));
        // Releasing the right button opens the tree menu, which would be in the way of the next
        // button's events.
        form->PopupMenuTree->hide();
    }
    // E and F are each double-clicked with the left button and F also with the right and the
    // middle one. Of these four, just the left one on F may open a URL. The ASSERT also protects
    // the first() below.
    ASSERT_EQ(ShellService::script().calls().size(), 1) << "E has no URL";
    EXPECT_EQ(ShellService::script().calls().first().target, QStringLiteral("https://example.com/"));
}

TEST_F(TreeEdit, ExpandCollapseAndAutomaticExpansion)
{
    startWithTree();
    // Lists the open groups in tree order. The child count keeps entries out, whatever
    // isExpanded() says for a node with nothing below it.
    const auto expanded = [&] {
        QStringList out;
        for (QTreeWidgetItem *node : form->NodesInOrder()) {
            if (node->childCount() > 0 && node->isExpanded())
                out << node->text(0);
        }
        return out;
    };
    // Switched off first, so that the results of Expand and Collapse are not changed by the
    // selection.
    TFormQuillet3::SetActionChecked(form->ActionAutoExpand, false);
    form->ActionExpandExecute();
    EXPECT_EQ(expanded(), (QStringList {"G", "S", "H"}));
    form->ActionCollapseExecute();
    EXPECT_TRUE(expanded().isEmpty());
    select(QStringLiteral("H"));
    EXPECT_TRUE(expanded().isEmpty()) << "automatic expansion is off";

    TFormQuillet3::SetActionChecked(form->ActionAutoExpand, true);
    select(QStringLiteral("G"));
    EXPECT_EQ(expanded(), QStringList {"G"});
    select(QStringLiteral("S"));
    EXPECT_EQ(expanded(), (QStringList {"G", "S"})) << "a node's parent stays open";
    // S was selected before and closes. Its parent G was not the node selected last and stays
    // open, so G and H are left.
    select(QStringLiteral("H"));
    EXPECT_EQ(expanded(), (QStringList {"G", "H"})) << "the node selected before closes";
}

// With automatic expansion a click opens the clicked node and closes the one selected before,
// which moves the nodes below it. Whatever the click does, the highlighted node, the current
// node, the entry table's row and the detail page are the clicked node's.
TEST_F(TreeEdit, AClickThatOpensAndClosesNodesStaysOnTheClickedNode)
{
    // G(1) > [S(3) > [F(4)], E(2)], H(5) > [D(6)]
    writeDataFile({{1, 0, QStringLiteral("G")}, {3, 1, QStringLiteral("S")}, {4, 2, QStringLiteral("F"), true},
        {2, 1, QStringLiteral("E"), true}, {5, 0, QStringLiteral("H")}, {6, 1, QStringLiteral("D"), true}});
    // Set anew for each case, because each has its own window. The lambdas capture the variable by
    // reference and so use the tree of the current case.
    QTreeWidget *tree = nullptr;
    // The position is computed at each click, and the events are processed afterwards, because the
    // opening and closing that a click causes moves the rows for the next one.
    const auto click = [&](const char *title, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(tree->viewport(), button, Qt::NoModifier, centreOf(QString::fromLatin1(title)));
        QCoreApplication::processEvents();
    };
    struct Case
    {
        const char *what;
        // The lists begin with H because G is already current after the start: clicking G then
        // would not change the selection, while coming back from H does.
        QList<const char *> before; // clicked first, after the start on G
        std::function<void()> act;
        const char *node; // where everything must be afterwards
        QString title; // the node's title in the tree and in its row afterwards
        QStringList open; // the groups open afterwards
    };
    const Case cases[] = {
        {"a click on a group below the open one", {"H", "G"}, [&] { click("H"); }, "H", QStringLiteral("H"), {"H"}},
        {"a click on an entry below the open sub-group", {"H", "G", "S"}, [&] { click("E"); }, "E", QStringLiteral("E"), {"G"}},
        {"a right click opens the tree menu for the clicked node", {"H", "G"},
            [&] {
                click("H", Qt::RightButton);
                EXPECT_TRUE(form->PopupMenuTree->isVisible());
                form->PopupMenuTree->hide();
            },
            "H", QStringLiteral("H"), {"H"}},
        {"F2 after the click renames the clicked node", {"H", "G", "S"},
            [&] {
                click("E");
                QTest::keyClick(tree, Qt::Key_F2);
                auto *editor = qobject_cast<QLineEdit *>(tree->indexWidget(tree->currentIndex()));
                ASSERT_NE(editor, nullptr);
                // End removes the selection of the whole text, so the X is added to E, giving EX,
                // instead of replacing it.
                QTest::keyClick(editor, Qt::Key_End);
                QTest::keyClicks(editor, "X");
                QTest::keyClick(editor, Qt::Key_Return);
                QCoreApplication::processEvents();
            },
            "EX", QStringLiteral("EX"), {"G"}},
        {"a double click stays on the node its first click selected", {"H", "G"},
            [&] {
                // The point is taken once on purpose. Before the click the rows are G, S, E, H,
                // with H the fourth. The first click closes G and opens H, which leaves G, H, D,
                // so the double click falls where no row is left and must still count for H.
                const QPoint at = centreOf(QStringLiteral("H"));
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                QCoreApplication::processEvents();
            },
            "H", QStringLiteral("H"), {"H"}},
        {"a middle double click on a group opens or closes nothing", {"H", "G"},
            [&] {
                // Also a fixed point: after the first click has closed G and opened H, the
                // following press and double click land below the rows.
                const QPoint at = centreOf(QStringLiteral("H"));
                QTest::mouseClick(tree->viewport(), Qt::MiddleButton, Qt::NoModifier, at);
                QCoreApplication::processEvents(); // the click's selection has opened H
                // The second click of a double click arrives as a press and then a double click.
                QTest::mousePress(tree->viewport(), Qt::MiddleButton, Qt::NoModifier, at);
                QTest::mouseDClick(tree->viewport(), Qt::MiddleButton, Qt::NoModifier, at);
                QTest::mouseRelease(tree->viewport(), Qt::MiddleButton, Qt::NoModifier, at);
                QCoreApplication::processEvents();
            },
            "H", QStringLiteral("H"), {"H"}},
    };
    // Any button on the empty space below the rows leaves the node where it was.
    const std::pair<Qt::MouseButton, const char *> buttons[] = {{Qt::LeftButton, "a left click on empty space"},
        {Qt::MiddleButton, "a middle click on empty space"}, {Qt::RightButton, "a right click on empty space"}};
    std::vector<Case> emptySpace;
    for (const auto &[button, what] : buttons) {
        // The lambda runs after this loop has ended, so it holds a copy of the button. The copy
        // needs its own initialiser, because a structured binding cannot be captured directly
        // before C++20.
        emptySpace.push_back({what, {"H", "G", "E"},
            [&, button = button] {
                const QPoint below(tree->viewport()->width() / 2, tree->viewport()->height() - 4);
                // Makes sure that the point, 4 pixels above the lower edge, really is on empty
                // space; on a row the case would test something else.
                ASSERT_EQ(tree->itemAt(below), nullptr);
                QTest::mouseClick(tree->viewport(), button, Qt::NoModifier, below);
                QCoreApplication::processEvents();
                EXPECT_EQ(form->PopupMenuTree->isVisible(), button == Qt::RightButton) << "the menu is still there";
                form->PopupMenuTree->hide();
            },
            "E", QStringLiteral("E"), {"G"}});
    }
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), emptySpace.begin(), emptySpace.end());
    for (const Case &c : all) {
        // Each case loads the same file in a new session. The case that renames E does not save,
        // so the later cases still find a node called E.
        start();
        tree = form->TreeView1;
        form->show();
        ASSERT_EQ(tree->currentItem(), nodeByTitle(QStringLiteral("G")));
        for (const char *title : c.before)
            click(title);
        // The clicks that prepare a case must have arrived where it says. Without this check a
        // wrong starting point would look like a fault of the action.
        ASSERT_EQ(tree->currentItem(), nodeByTitle(QString::fromLatin1(c.before.last()))) << c.what;
        c.act();
        // Looked up after the action and by the title expected then, so the renamed node is found
        // as EX.
        QTreeWidgetItem *node = nodeByTitle(QString::fromLatin1(c.node));
        ASSERT_NE(node, nullptr) << c.what;
        EXPECT_EQ(tree->currentItem(), node) << c.what;
        // In Qt the current item and the selection are kept separately, so one can be right while
        // the highlight is on another row. Both are checked.
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem *> {node}) << c.what << ": the highlight";
        EXPECT_EQ(currentRecID(), TFormQuillet3::NodeRecID(node)) << c.what << ": the entry table's row";
        EXPECT_EQ(store->ClientDataSet1TITLE->AsString(), c.title) << c.what;
        EXPECT_EQ(form->PanelBaseInfo->isVisibleTo(form.get()), store->ClientDataSet1TYPEENTRY->AsBoolean())
            << c.what << ": the detail page";
        QStringList open;
        for (QTreeWidgetItem *n : form->NodesInOrder()) {
            if (n->isExpanded() && n->childCount() > 0)
                open << n->text(0);
        }
        EXPECT_EQ(open, c.open) << c.what;
        // The window goes before the next one is made. tree then points to a deleted widget until
        // the next start() sets it.
        form.reset();
    }
}

TEST_F(TreeEdit, AClickOnTheSelectedNodeRenamesItUnlessTheFocusLeftTheTreeMeanwhile)
{
    startWithTree();
    form->show();
    // Keyboard focus exists only in the active window, and this test turns on who has the focus,
    // so it waits until the form is active.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTreeWidget *tree = form->TreeView1;
    // The first pass moves the focus to the find bar before the delayed rename is due, the second
    // leaves it in the tree. The second shows that the first was not quiet merely because renaming
    // by click does not work.
    for (const bool findMeanwhile : {true, false}) {
        select(QStringLiteral("H"));
        // Needed in both passes: the click must meet a tree that has the focus and a node that is
        // already selected, or it would only select.
        tree->setFocus();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("H")));
        // A timer of the same interval, started after the click: the tree's delayed rename comes first.
        bool passed = false;
        QTimer::singleShot(QApplication::doubleClickInterval(), form.get(), [&] { passed = true; });
        if (findMeanwhile)
            QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
        // Waits with the event loop running, so the tree's own timer can fire as well. Once the
        // test's timer has fired, the rename has had its turn, and a missing editor means that it
        // was dropped.
        QTRY_VERIFY(passed);
        QCoreApplication::processEvents();
        auto *editor = qobject_cast<QLineEdit *>(tree->indexWidget(tree->currentIndex()));
        if (findMeanwhile) {
            EXPECT_EQ(editor, nullptr) << "what is typed into the find bar would rename the node";
            EXPECT_TRUE(form->Finder->edFind->hasFocus());
            // Closes the find bar so that the second pass starts without it.
            form->Finder->closeRestoring();
        } else {
            ASSERT_NE(editor, nullptr) << "a click on the selected node renames it";
            // Escape closes the editor without committing, so the title checked at the end is
            // still H after both passes.
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    }
    EXPECT_EQ(stored(5, "TITLE").toString(), QStringLiteral("H"));
}
