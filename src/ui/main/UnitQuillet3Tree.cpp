// Editing the tree: selection helpers, the three adds, rename in place, delete, expand and
// collapse, the tree menu and the mouse on the tree. Moves by drag and drop are in
// UnitQuillet3TreeDrag.cpp. Structural changes live in the tree until the next save renumbers
// LEV, IDX and ABSIDX; every other change goes to the entry table at once.

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "EventHook.h"
#include "GuardedConnect.h"
#include "QuilletApplication.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QString kSelectGroup = QStringLiteral("ｸﾞﾙｰﾌﾟを選択してください");
const QString kDeleteChildrenFirst = QStringLiteral("先にｻﾌﾞﾉｰﾄﾞを削除してください");
const QString kGroupPrefix = QStringLiteral("ｸﾞﾙｰﾌﾟ");
const QString kEntryPrefix = QStringLiteral("ｴﾝﾄﾘ");
const QPoint kTreeMenuOffset(10, 8);

bool editing(const TClientDataSet *table)
{
    return table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert;
}

bool liesBelow(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor)
{
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// Out of the tree while it is whole: the selection moves on before the node goes.
void takeNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (QTreeWidgetItem *parent = node->parent())
        parent->removeChild(node);
    else
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
}

// The in-place editor hands a changed label to TreeView1Edited, which may refuse it: the node
// then keeps its old text.
class NodeNameDelegate : public QStyledItemDelegate
{
public:
    explicit NodeNameDelegate(TFormQuillet3 *form)
        : QStyledItemDelegate(form->TreeView1)
        , m_form(form)
    {
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        QString text = line->text();
        if (text == index.data(Qt::DisplayRole).toString())
            return;
        try {
            m_form->TreeView1Edited(m_form->TreeView1->itemFromIndex(index), text);
        } catch (...) {
            QuilletApplication::HandleException();
            return;
        }
        model->setData(index, text, Qt::EditRole);
    }

private:
    TFormQuillet3 *m_form;
};

} // namespace

void TFormQuillet3::setupTreeEditing()
{
    TreeView1->setItemDelegate(new NodeNameDelegate(this));
    TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Drags are started here (TreeView1's own drag would move the items by itself).
    TreeView1->setDragEnabled(false);
    TreeView1->viewport()->setAcceptDrops(true);
    connect(PopupMenuTree, &QMenu::aboutToShow, this, guarded(this, &TFormQuillet3::PopupMenuTreePopup));

    // Automatic expansion: the selected node opens, the one selected before closes. A selection
    // made by a click opens and closes nodes only once the click is over: nodes moving under the
    // pointer while it is handled would take the highlight, the release or the drag.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
        guarded([this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
            if (!ActionAutoExpand->isChecked() || rBusyReturn)
                return;
            if (!rTreeMouseDown) {
                autoExpand(previous, current);
            } else if (!rAutoExpandPending) {
                rAutoExpandPending = true;
                rAutoExpandPrevious = TreeView1->indexFromItem(previous);
            }
        }));

    EventHook::install(TreeView1->viewport(), [this](QObject *, QEvent *event) {
        try {
            switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto *mouse = static_cast<QMouseEvent *>(event);
                const QPoint at = mouse->position().toPoint();
                rTreeMouseDown = true;
                TreeView1MouseDown(mouse->button(), mouse->modifiers(), at);
                rTreePressPos = at;
                rTreePressOnNode = mouse->button() == Qt::LeftButton && TreeView1->itemAt(at);
                // A press on empty space would take the highlight off the selected node while
                // the entry table and the detail page stay on it: the tree only takes the focus.
                if (!TreeView1->itemAt(at)) {
                    TreeView1->setFocus(Qt::MouseFocusReason);
                    return true;
                }
                // Ctrl or Shift carry the drag mode; the view would read them as selection
                // commands (Ctrl-click takes the selection away), so select plainly here.
                if (mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
                    if (QTreeWidgetItem *node = TreeView1->itemAt(at))
                        TreeView1->setCurrentItem(node);
                    return true;
                }
                return false;
            }
            case QEvent::MouseMove: {
                auto *mouse = static_cast<QMouseEvent *>(event);
                if (rTreeMouseDown && mouse->buttons() == Qt::NoButton) {
                    finishTreeClick(); // its release went elsewhere (a message box opened meanwhile)
                    return false;
                }
                if (rTreePressOnNode && !rDragging && (mouse->buttons() & Qt::LeftButton)
                    && (mouse->position().toPoint() - rTreePressPos).manhattanLength()
                        >= QApplication::startDragDistance()) {
                    rTreePressOnNode = false;
                    beginTreeDrag();
                    finishTreeClick(); // the drag took the release
                    return true;
                }
                return false;
            }
            case QEvent::MouseButtonRelease: {
                auto *mouse = static_cast<QMouseEvent *>(event);
                rTreePressOnNode = false;
                TreeView1MouseUp(mouse->button(), mouse->position().toPoint());
                // After the view has handled the release at the same layout.
                QMetaObject::invokeMethod(this, &TFormQuillet3::finishTreeClick, Qt::QueuedConnection);
                return false;
            }
            case QEvent::MouseButtonDblClick: {
                auto *mouse = static_cast<QMouseEvent *>(event);
                // Only the left button's double click opens or closes a group (or opens the URL).
                if (mouse->button() != Qt::LeftButton)
                    return true;
                rTreeMouseDown = true;
                TreeView1DblClick();
                // The first click may have opened or closed nodes above the pointer: the double
                // click still belongs to the node that click selected, not to the one now there.
                return TreeView1->itemAt(mouse->position().toPoint()) != TreeView1->currentItem();
            }
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto *drag = static_cast<QDragMoveEvent *>(event);
                if (TreeView1DragOver(drag->source()))
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop: {
                // Handled once the drag has ended (beginTreeDrag): a refusal's message box must
                // not run inside the window system's drag and drop.
                auto *drop = static_cast<QDropEvent *>(event);
                if (TreeView1DragOver(drop->source())) {
                    drop->acceptProposedAction();
                    rDropped = true;
                    rDropPos = drop->position().toPoint();
                } else {
                    drop->ignore();
                }
                return true;
            }
            default:
                return false;
            }
        } catch (...) {
            QuilletApplication::HandleException();
            return true;
        }
    });
}

// ---------------------------------------------------------------- automatic expansion

void TFormQuillet3::autoExpand(QTreeWidgetItem *previous, QTreeWidgetItem *current)
{
    if (previous && previous != current && !liesBelow(current, previous))
        previous->setExpanded(false);
    if (current)
        current->setExpanded(true);
}

void TFormQuillet3::finishTreeClick()
{
    rTreeMouseDown = false;
    QTreeWidgetItem *current = TreeView1->currentItem();
    if (rAutoExpandPending) {
        rAutoExpandPending = false;
        if (ActionAutoExpand->isChecked())
            autoExpand(TreeView1->itemFromIndex(rAutoExpandPrevious), current);
        rAutoExpandPrevious = QPersistentModelIndex();
    }
    if (rRevealPending) {
        rRevealPending = false;
        if (current)
            TreeView1->scrollToItem(current);
    }
}

// ---------------------------------------------------------------- helpers

void TFormQuillet3::SelectNodeQuietly(QTreeWidgetItem *Node)
{
    rBusyReturn = true;
    try {
        TreeView1->setCurrentItem(Node);
    } catch (...) {
        rBusyReturn = false;
        throw;
    }
    rBusyReturn = false;
}

void TFormQuillet3::CheckCurrentNode() const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    const TClientDataSet *entries = m_store->ClientDataSet1;
    if (!node || !entries->Active() || entries->IsEmpty()
        || NodeRecID(node) != m_store->ClientDataSet1RECID->AsInteger())
        throw QuilletError(QString()); // silent abort
}

QString TFormQuillet3::NextNodeNo()
{
    return QString::number(rNodeNo++);
}

void TFormQuillet3::refuse(const QString &text)
{
    MessageBeep();
    ShowWarningMsg(text);
}

void TFormQuillet3::ShowWarningMsg(const QString &text)
{
    MessageDlgOnForm(this, text, mtWarning, poOwnerFormCenter);
}

// A quiet selection does not move the entry table; once the new row is current the detail
// panel must follow it, or a group would show an entry's fields.
void TFormQuillet3::showDetailPanelForCurrentRow()
{
    const TClientDataSet *entries = m_store->ClientDataSet1;
    PanelBaseInfo->setVisible(
        entries->Active() && !entries->IsEmpty() && m_store->ClientDataSet1TYPEENTRY->AsBoolean());
}

// ---------------------------------------------------------------- adding

namespace {

// Adds a node under parent (the top level when null) and its row; on an error neither stays
// and the node selected before is selected again. A group is selected quietly before its row
// exists; an entry, once its row exists, is selected as the user would, which shows its page.
void addNodeWithRow(TFormQuillet3 &form, QTreeWidgetItem *parent, const QString &title, bool entry)
{
    TDataModuleQuillet3 *store = form.Store();
    TClientDataSet *entries = store->ClientDataSet1;
    QTreeWidget *tree = form.TreeView1;
    QTreeWidgetItem *before = tree->currentItem();
    qint32 id = 0;
    try {
        id = store->RecID1->GetNextID();
    } catch (const QuilletError &e) { // no identifier left: said as it is, not as a wrong selection
        MessageBeep();
        form.ShowWarningMsg(e.message());
        return;
    }
    auto *node = new QTreeWidgetItem(QStringList {title});
    try {
        node->setData(0, Qt::UserRole, id);
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        if (parent)
            parent->addChild(node);
        else
            tree->addTopLevelItem(node);
        if (!entry)
            form.SelectNodeQuietly(node);
        entries->Insert();
        store->ClientDataSet1RECID->SetAsInteger(TFormQuillet3::NodeRecID(node));
        store->ClientDataSet1TITLE->SetAsString(title);
        store->ClientDataSet1TYPEENTRY->SetAsBoolean(entry);
        if (entry)
            store->ClientDataSet1ENABLESUBID->SetAsBoolean(false);
        store->ClientDataSet1DefaultPage->SetAsInteger(0);
        entries->Post();
    } catch (...) {
        if (entries->Active()
            && (entries->State() == TDataSetState::dsEdit || entries->State() == TDataSetState::dsInsert))
            entries->Cancel();
        if (node->treeWidget())
            takeNode(tree, node);
        delete node;
        if (before)
            tree->setCurrentItem(before);
        throw;
    }
    if (entry)
        tree->setCurrentItem(node);
    else
        form.showDetailPanelForCurrentRow();
    tree->editItem(node);
}

} // namespace

void TFormQuillet3::ActionAddGroupNodeExecute()
{
    try {
        addNodeWithRow(*this, nullptr, kGroupPrefix + NextNodeNo(), false);
    } catch (...) {
        refuse(kSelectGroup);
    }
}

void TFormQuillet3::ActionAddSubGroupNodeExecute()
{
    try {
        QTreeWidgetItem *parent = TreeView1->currentItem();
        if (!parent || !m_store->ClientDataSet1->Locate(QStringLiteral("RECID"), NodeRecID(parent))
            || m_store->ClientDataSet1TYPEENTRY->AsBoolean()) {
            refuse(kSelectGroup);
            return;
        }
        addNodeWithRow(*this, parent, kGroupPrefix + NextNodeNo(), false);
    } catch (...) {
        refuse(kSelectGroup);
    }
}

void TFormQuillet3::ActionAddEntryNodeExecute()
{
    const TClientDataSet *entries = m_store->ClientDataSet1;
    try {
        QTreeWidgetItem *parent = TreeView1->currentItem();
        if (!parent || !entries->Active() || entries->IsEmpty() || m_store->ClientDataSet1TYPEENTRY->AsBoolean()) {
            refuse(kSelectGroup);
            return;
        }
        addNodeWithRow(*this, parent, kEntryPrefix + NextNodeNo(), true);
    } catch (...) {
        refuse(kSelectGroup);
    }
}

// ---------------------------------------------------------------- rename

void TFormQuillet3::ActionEditNodeNameExecute()
{
    if (QTreeWidgetItem *node = TreeView1->currentItem())
        TreeView1->editItem(node);
}

void TFormQuillet3::TreeView1Edited(QTreeWidgetItem *, QString &S)
{
    if (rBusyReturn)
        return;
    CheckCurrentNode();
    TClientDataSet *entries = m_store->ClientDataSet1;
    if (!editing(entries))
        entries->Edit();
    m_store->ClientDataSet1TITLE->SetAsString(S);
    entries->Post();
}

// A rename still open in the tree ends as if the user had pressed Return: what is typed counts.
void TFormQuillet3::commitTreeRename()
{
    QWidget *editor = TreeView1->indexWidget(TreeView1->currentIndex()); // the open editor, if any
    if (!editor)
        return;
    QAbstractItemDelegate *delegate = TreeView1->itemDelegate();
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// ---------------------------------------------------------------- delete

void TFormQuillet3::ActionDeleteNodeExecute()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    try {
        if (node->childCount() > 0) {
            refuse(kDeleteChildrenFirst);
            return;
        }
        const QString question
            = (m_store->ClientDataSet1TYPEENTRY->AsBoolean() ? QStringLiteral("ｴﾝﾄﾘ「") : QStringLiteral("ﾉｰﾄﾞ「"))
            + m_store->ClientDataSet1TITLE->AsString() + QStringLiteral("」を削除します。");
        if (MessageDlgOnForm(this, question, mtConfirmation, poOwnerFormCenter) != mrYes)
            return;
        rUserDelete = true;
        TreeView1Deletion(node);
        // The row is gone; taking the node out selects a neighbour, which the change handler follows.
        takeNode(TreeView1, node);
        delete node;
    } catch (...) {
        rUserDelete = false;
        QuilletApplication::HandleException();
    }
}

void TFormQuillet3::TreeView1Deletion(QTreeWidgetItem *)
{
    if (!rUserDelete)
        return;
    rUserDelete = false;
    CheckCurrentNode();
    TClientDataSet *entries = m_store->ClientDataSet1;
    if (editing(entries))
        entries->Cancel();
    entries->Delete();
}

// ---------------------------------------------------------------- expand, collapse, menu

void TFormQuillet3::ActionExpandExecute()
{
    TreeView1->expandAll();
}

void TFormQuillet3::ActionCollapseExecute()
{
    TreeView1->collapseAll();
}

void TFormQuillet3::PopupMenuTreePopup()
{
    const TClientDataSet *entries = m_store->ClientDataSet1;
    const bool onGroup = TreeView1->topLevelItemCount() > 0 && entries->Active() && !entries->IsEmpty()
        && !m_store->ClientDataSet1TYPEENTRY->AsBoolean();
    ActionAddEntryNode->setEnabled(onGroup);
    ActionAddSubGroupNode->setEnabled(onGroup);
}

// ---------------------------------------------------------------- mouse

void TFormQuillet3::TreeView1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &)
{
    rShiftStateTreeView = TShiftState {Shift, Button};
}

void TFormQuillet3::TreeView1MouseUp(Qt::MouseButton Button, const QPoint &pos)
{
    if (rDragging)
        return;
    if (Button == Qt::RightButton) {
        if (QTreeWidgetItem *node = TreeView1->itemAt(pos))
            TreeView1->setCurrentItem(node);
        PopupMenuTree->popup(TreeView1->viewport()->mapToGlobal(pos + kTreeMenuOffset));
        return;
    }
    if (Button == Qt::LeftButton && rShiftStateTreeView.ctrl()) {
        if (!m_store->pNoListItems)
            PageControl1->setCurrentIndex(2);
        else if (m_store->ClientDataSet1DescExists->AsBoolean())
            PageControl1->setCurrentIndex(1);
    }
}

void TFormQuillet3::TreeView1DblClick()
{
    const TClientDataSet *entries = m_store->ClientDataSet1;
    if (entries->Active() && !entries->IsEmpty() && !m_store->ClientDataSet1URL->AsString().isEmpty())
        BtnURL->click();
}
