// Moving nodes by drag and drop: the drop rule table over every mode and kind, the special
// targets, the mode marker, and the renumbering of the moved rows at the next save.

#include "UiFixture.h"

#include <QTreeWidget>

namespace {

const QString kCannotMove = QStringLiteral("移動できません。");

// The value is printed as a number in the failure messages of the rule table: 0 is no key, 1 Ctrl,
// 2 Shift.
enum class Mode
{
    None,
    Ctrl,
    Shift,
};
// The kinds match the titles in the test tree: G for top groups, S for sub-groups, E for entries.
enum class Kind
{
    Top,
    Sub,
    Entry,
};
// Before makes the dragged node the sibling directly in front of the target, Child makes it the
// target's last child, and Refused leaves the tree alone and shows the message.
enum class Outcome
{
    Before,
    Child,
    Refused,
};

// Drives the form's mouse and drag handlers directly instead of running a real drag, so that the
// keys and the drop point are exact and no drag loop has to be served.
class TreeDrop : public MainWindowTest
{
protected:
    //  G1 > [S1 > [E1], E2]   G2 > [S2 > [E3], E4]
    void startWithTree()
    {
        // The RECIDs run from 1 to 8 in tree order, so at the start each row's ABSIDX is its RECID
        // less 1. The renumbering test counts on that.
        writeDataFile({{1, 0, QStringLiteral("G1")}, {2, 1, QStringLiteral("S1")}, {3, 2, QStringLiteral("E1"), true},
            {4, 1, QStringLiteral("E2"), true}, {5, 0, QStringLiteral("G2")}, {6, 1, QStringLiteral("S2")},
            {7, 2, QStringLiteral("E3"), true}, {8, 1, QStringLiteral("E4"), true}});
        start();
        // With automatic expansion, selecting the dragged node could open and close others and
        // move the target away from its point. Everything is expanded instead, because a node
        // inside a closed group has no rectangle to drop on.
        TFormQuillet3::SetActionChecked(form->ActionAutoExpand, false);
        form->ActionExpandExecute();
        form->show();
        // The refused drops check that the flag is still down, so each starts from a known state.
        store->SetModifyFlag(0, false);
        DialogService::script().clear();
    }

    static Qt::KeyboardModifiers keysFor(Mode mode)
    {
        return mode == Mode::Ctrl ? Qt::ControlModifier : mode == Mode::Shift ? Qt::ShiftModifier : Qt::NoModifier;
    }

    // Presses on the dragged node with the mode's keys and drops at the point.
    void dragTo(const QString &dragged, Mode mode, const QPoint &at)
    {
        // The order matters: the node dragged is the one selected here, and the press is the one
        // call that carries the keys. The start, the drop and the end follow as in a real drag.
        select(dragged);
        form->TreeView1MouseDown(Qt::LeftButton, keysFor(mode), QPoint());
        form->TreeView1StartDrag();
        form->TreeView1DragDrop(form->TreeView1, at);
        form->TreeView1EndDrag();
    }

    QPoint centreOf(const QString &title) const { return form->TreeView1->visualItemRect(nodeByTitle(title)).center(); }
};

} // namespace

TEST_F(TreeDrop, TheDropRuleTable)
{
    // The node dragged and the target for each kind; no target lies in a dragged node's subtree.
    const auto draggedOf = [](Kind k) { return k == Kind::Top ? "G2" : k == Kind::Sub ? "S2" : "E4"; };
    // The targets lie in G1 and the dragged nodes in G2 or are G2 itself, so taking out the
    // dragged node does not change the target's index.
    const auto targetOf = [](Kind k) { return k == Kind::Top ? "G1" : k == Kind::Sub ? "S1" : "E2"; };
    using O = Outcome;
    struct Row
    {
        Mode mode;
        Kind dragged;
        Outcome onTop, onSub, onEntry;
    };
    // With no key a node goes into a higher kind and in front of its own or a lower kind. Ctrl
    // makes a child of any group and is refused on entries. Shift puts the node in front, except
    // for an entry dropped on a top group, which would become a top node.
    const Row table[] = {
        {Mode::None, Kind::Top, O::Before, O::Before, O::Before},
        {Mode::None, Kind::Sub, O::Child, O::Before, O::Before},
        {Mode::None, Kind::Entry, O::Child, O::Child, O::Before},
        {Mode::Ctrl, Kind::Top, O::Child, O::Child, O::Refused},
        {Mode::Ctrl, Kind::Sub, O::Child, O::Child, O::Refused},
        {Mode::Ctrl, Kind::Entry, O::Child, O::Child, O::Refused},
        {Mode::Shift, Kind::Top, O::Before, O::Before, O::Before},
        {Mode::Shift, Kind::Sub, O::Before, O::Before, O::Before},
        {Mode::Shift, Kind::Entry, O::Refused, O::Before, O::Before},
    };
    for (const Row &row : table) {
        for (const auto &[targetKind, expected] : {std::pair {Kind::Top, row.onTop}, std::pair {Kind::Sub, row.onSub},
                 std::pair {Kind::Entry, row.onEntry}}) {
            // Each of the 27 combinations gets a new session from a newly written file. The item
            // pointers are fetched after this call, since they belong to the tree of that session.
            startWithTree();
            const QString draggedTitle = QString::fromLatin1(draggedOf(row.dragged));
            const QString targetTitle = QString::fromLatin1(targetOf(targetKind));
            const QString what
                = QStringLiteral("mode %1, %2 onto %3").arg(static_cast<int>(row.mode)).arg(draggedTitle, targetTitle);
            const QStringList before = treeShape();
            QTreeWidgetItem *dragged = nodeByTitle(draggedTitle);
            QTreeWidgetItem *target = nodeByTitle(targetTitle);
            const int children = dragged->childCount();

            dragTo(draggedTitle, row.mode, centreOf(targetTitle));

            EXPECT_EQ(form->StatusPanelText(0), QString()) << qPrintable(what);
            if (expected == Outcome::Refused) {
                EXPECT_EQ(treeShape(), before) << qPrintable(what);
                EXPECT_EQ(shownTexts(), QStringList {kCannotMove}) << qPrintable(what);
                EXPECT_EQ(DialogService::script().beepCount(), 1) << qPrintable(what);
                EXPECT_FALSE(store->GetModifyFlag(1)) << qPrintable(what);
                continue;
            }
            EXPECT_TRUE(shownTexts().isEmpty()) << qPrintable(what);
            EXPECT_TRUE(store->GetModifyFlag(1)) << qPrintable(what);
            EXPECT_EQ(dragged->childCount(), children) << "the subtree moves along: " << qPrintable(what);
            if (expected == Outcome::Child) {
                EXPECT_EQ(dragged->parent(), target) << qPrintable(what);
                // A child goes to the end: S2 dropped on G1 lands behind S1 and E2, at index 2 of
                // 3.
                EXPECT_EQ(target->indexOfChild(dragged), target->childCount() - 1) << qPrintable(what);
            } else {
                EXPECT_EQ(dragged->parent(), target->parent()) << qPrintable(what);
                // A top node has no parent item, so its index has to come from the tree widget.
                const auto indexOf = [&](QTreeWidgetItem *n) {
                    return n->parent() ? n->parent()->indexOfChild(n) : form->TreeView1->indexOfTopLevelItem(n);
                };
                // For example, E4 dropped on E2 without a key gets index 1 in G1 and E2 moves on
                // to 2.
                EXPECT_EQ(indexOf(dragged), indexOf(target) - 1) << qPrintable(what);
            }
            // The dragged node stays selected, on its own row.
            EXPECT_EQ(form->TreeView1->currentItem(), dragged) << qPrintable(what);
            EXPECT_EQ(store->ClientDataSet1RECID->AsInteger(), TFormQuillet3::NodeRecID(dragged)) << qPrintable(what);
        }
    }
}

TEST_F(TreeDrop, ItselfItsOwnSubtreeAndEmptySpace)
{
    startWithTree();
    const QStringList before = treeShape();

    dragTo(QStringLiteral("S1"), Mode::None, centreOf(QStringLiteral("S1")));
    EXPECT_EQ(shownTexts(), QStringList {kCannotMove});
    EXPECT_EQ(treeShape(), before);

    DialogService::script().clear();
    // The rule table would let Ctrl put a node into a sub-group, so what stops this move is the
    // check for the node's own subtree.
    dragTo(QStringLiteral("G1"), Mode::Ctrl, centreOf(QStringLiteral("S1")));
    EXPECT_TRUE(shownTexts().isEmpty()) << "into its own subtree: no move and no refusal";
    EXPECT_EQ(treeShape(), before);

    DialogService::script().clear();
    const QRect last = form->TreeView1->visualItemRect(nodeByTitle(QStringLiteral("E4")));
    // The drop point lies 15 pixels below the last row. With 20 free, it is still inside the
    // viewport and on no node.
    ASSERT_LT(last.bottom() + 20, form->TreeView1->viewport()->height()) << "room below the last node";
    dragTo(QStringLiteral("E1"), Mode::None, QPoint(last.center().x(), last.bottom() + 15));
    EXPECT_EQ(shownTexts(), QStringList {kCannotMove});
    EXPECT_EQ(treeShape(), before);
}

TEST_F(TreeDrop, TheModeMarkerShowsWhileDragging)
{
    startWithTree();
    for (const auto &[mode, marker] :
        {std::pair {Mode::Ctrl, "≫"}, std::pair {Mode::Shift, "≪"}, std::pair {Mode::None, ""}}) {
        // The marker depends on the press and the start of the drag alone; no drop is made in this
        // test.
        form->TreeView1MouseDown(Qt::LeftButton, keysFor(mode), QPoint());
        form->TreeView1StartDrag();
        EXPECT_EQ(form->StatusPanelText(0), QString::fromUtf8(marker));
        form->TreeView1EndDrag();
        EXPECT_EQ(form->StatusPanelText(0), QString());
    }
    // Ctrl and Shift together: Ctrl decides.
    form->TreeView1MouseDown(Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint());
    form->TreeView1StartDrag();
    EXPECT_EQ(form->StatusPanelText(0), QStringLiteral("≫"));
    form->TreeView1EndDrag();
    EXPECT_FALSE(form->TreeView1DragOver(form->PanelBaseInfo)) << "drags from elsewhere are not taken";
    EXPECT_TRUE(form->TreeView1DragOver(form->TreeView1));
}

TEST_F(TreeDrop, AMoveRenumbersTheMovedAndShiftedRowsAtTheSave)
{
    startWithTree();
    // No key, entry on entry: by the rule table the node goes in front of the target and so one
    // level deeper than before.
    dragTo(QStringLiteral("E4"), Mode::None, centreOf(QStringLiteral("E1"))); // E4 just before E1, inside S1
    ASSERT_TRUE(shownTexts().isEmpty());
    // Nothing is renumbered before the save.
    EXPECT_EQ(store->ClientDataSet1->Lookup(QStringLiteral("RECID"), 8, QStringLiteral("ABSIDX")).toInt(), 7);
    form->ActionCheckpointExecute();
    ASSERT_TRUE(form->LastCheckpointSucceeded());

    // Read from the file by a separate data module, so the checks see what was written and not
    // what the form still holds.
    TDataModuleQuillet3 saved;
    saved.ClientDataSet1->LoadFromFile(path("Quillet3.cds"));
    struct Expect
    {
        int recid, lev, idx, absidx;
    };
    // E4 leaves ABSIDX 7 and takes 2, so the rows from 2 to 6 each move up by one: E1 to 3, E2 to
    // 4, G2 to 5, S2 to 6, E3 to 7. E2 keeps IDX 1, because the node went into S1 and not in among
    // its own siblings.
    const Expect rows[] = {
        {1, 0, 0, 0}, // G1, unchanged
        {2, 1, 0, 1}, // S1, unchanged
        {8, 2, 0, 2}, // E4, moved
        {3, 2, 1, 3}, // E1, shifted down within S1
        {4, 1, 1, 4}, // E2
        {5, 0, 1, 5}, // G2
        {6, 1, 0, 6}, // S2
        {7, 2, 0, 7}, // E3
    };
    // The count is needed beside the values: looking up a lost row would give 0 for every field,
    // which for G1 is just what is expected.
    EXPECT_EQ(saved.ClientDataSet1->RecordCount(), 8);
    for (const Expect &e : rows) {
        const auto value = [&](const char *field) {
            return saved.ClientDataSet1->Lookup(QStringLiteral("RECID"), e.recid, QString::fromLatin1(field)).toInt();
        };
        EXPECT_EQ(value("LEV"), e.lev) << e.recid;
        EXPECT_EQ(value("IDX"), e.idx) << e.recid;
        EXPECT_EQ(value("ABSIDX"), e.absidx) << e.recid;
    }
    start();
    EXPECT_EQ(treeShape(), (QStringList {"G1(0)", "S1(1)", "E4(2)", "E1(2)", "E2(1)", "G2(0)", "S2(1)", "E3(2)"}));
}
