// Moving nodes by drag and drop. The mode comes from the keys held when the mouse went down:
// Ctrl gives "≫", else Shift gives "≪", else none. What a drop does depends on the mode and the
// kinds of the dragged and the target node:
//
//   mode   dragged      onto top-level   onto sub-group   onto entry
//   none   top-level    before           before           before
//   none   sub-group    child            before           before
//   none   entry        child            child            before
//   ≫      any          child            child            refused
//   ≪      top-level    before           before           before
//   ≪      sub-group    before           before           before
//   ≪      entry        refused          before           before
//
// "before": the dragged node with its subtree becomes the target's sibling just before it;
// "child": it becomes the target's last child. The rows' LEV, IDX and ABSIDX follow at the save.

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"

#include <QDrag>
#include <QMimeData>
#include <QTreeWidget>

namespace {

const QString kCannotMove = QStringLiteral("移動できません。");
const QString kMarkChild = QStringLiteral("≫");
const QString kMarkBefore = QStringLiteral("≪");
const QString kNodeMimeType = QStringLiteral("application/x-quillet-node");

enum class DragMode
{
    None,
    Child, // Ctrl, "≫"
    Before, // Shift, "≪"
};

enum class NodeKind
{
    TopLevel,
    SubGroup,
    Entry,
};

enum class DropAction
{
    Before,
    Child,
    Refused,
};

DragMode modeOf(const TShiftState &state)
{
    if (state.ctrl())
        return DragMode::Child;
    if (state.shift())
        return DragMode::Before;
    return DragMode::None;
}

DropAction dropRule(DragMode mode, NodeKind dragged, NodeKind target)
{
    using A = DropAction;
    using K = NodeKind;
    switch (mode) {
    case DragMode::None:
        if (target == K::Entry || dragged == K::TopLevel)
            return A::Before;
        if (dragged == K::SubGroup)
            return target == K::TopLevel ? A::Child : A::Before;
        return A::Child; // an entry onto a group
    case DragMode::Child:
        return target == K::Entry ? A::Refused : A::Child;
    case DragMode::Before:
        return dragged == K::Entry && target == K::TopLevel ? A::Refused : A::Before;
    }
    return A::Refused;
}

bool isInSubtreeOf(const QTreeWidgetItem *node, const QTreeWidgetItem *root)
{
    for (const QTreeWidgetItem *p = node; p; p = p->parent()) {
        if (p == root)
            return true;
    }
    return false;
}

} // namespace

void TFormQuillet3::beginTreeDrag()
{
    if (!TreeView1->currentItem())
        return;
    rDragging = true;
    rDropped = false;
    TreeView1StartDrag();
    auto *drag = new QDrag(TreeView1);
    auto *data = new QMimeData;
    data->setData(kNodeMimeType, QByteArray::number(NodeRecID(TreeView1->currentItem())));
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
    rDragging = false;
    if (rDropped) {
        rDropped = false;
        TreeView1DragDrop(TreeView1, rDropPos);
    }
    TreeView1EndDrag();
}

void TFormQuillet3::TreeView1StartDrag()
{
    const DragMode mode = modeOf(rShiftStateTreeView);
    ShowStatusMsg(mode == DragMode::Child ? kMarkChild : mode == DragMode::Before ? kMarkBefore : QString(), 0);
}

bool TFormQuillet3::TreeView1DragOver(QObject *Source) const
{
    return Source == TreeView1;
}

void TFormQuillet3::TreeView1EndDrag()
{
    ShowStatusMsg(QString(), 0);
}

void TFormQuillet3::TreeView1DragDrop(QObject *, const QPoint &pos)
{
    ShowStatusMsg(QString(), 0);
    try {
        const DragMode mode = modeOf(rShiftStateTreeView);
        QTreeWidgetItem *dragged = TreeView1->currentItem();
        QTreeWidgetItem *target = TreeView1->itemAt(pos);
        if (!dragged || !target || target == dragged)
            throw QuilletError(kCannotMove);
        const auto kindOf = [this](const QTreeWidgetItem *node) {
            if (!node->parent())
                return NodeKind::TopLevel;
            const QVariant entry = m_store->ClientDataSet1->Lookup(
                QStringLiteral("RECID"), NodeRecID(node), QStringLiteral("TYPEENTRY"));
            return entry.isValid() && entry.toBool() ? NodeKind::Entry : NodeKind::SubGroup;
        };
        const DropAction action = dropRule(mode, kindOf(dragged), kindOf(target));
        if (action == DropAction::Refused)
            throw QuilletError(kCannotMove);
        if (!isInSubtreeOf(target, dragged))
            moveNode(dragged, target, action == DropAction::Child);
        m_store->SetModifyFlag(1, true);
    } catch (...) {
        MessageBeep();
        ShowWarningMsg(kCannotMove);
    }
}

// Takes the node with its subtree out and puts it in again; the entry table stays on the node's
// row throughout, so the change handler must not follow the selection the tree makes meanwhile.
void TFormQuillet3::moveNode(QTreeWidgetItem *node, QTreeWidgetItem *target, bool asChild)
{
    rBusyReturn = true;
    try {
        if (QTreeWidgetItem *parent = node->parent())
            parent->removeChild(node);
        else
            TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(node));
        if (asChild) {
            target->addChild(node);
        } else if (QTreeWidgetItem *parent = target->parent()) {
            parent->insertChild(parent->indexOfChild(target), node);
        } else {
            TreeView1->insertTopLevelItem(TreeView1->indexOfTopLevelItem(target), node);
        }
        TreeView1->setCurrentItem(node);
    } catch (...) {
        rBusyReturn = false;
        throw;
    }
    rBusyReturn = false;
}
