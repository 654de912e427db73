// Finding as the user types (see UnitQuillet3Find.h): the find bar, its keys, and the tree
// narrowed to the hits. The search keys live in the store's EntrySearchIndex; this file keeps
// the tree's side: the nodes in order, which are hidden, which groups the finding opened.

#include "UnitQuillet3Find.h"

#include "DialogService.h"
#include "EntrySearchIndex.h"
#include "EventHook.h"
#include "GuardedConnect.h"
#include "QuilletApplication.h"
#include "UnitQuillet3.h"
#include "WorkOffThread.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Reads the tree into a flat pre-order list of nodes and answers keystrokes from that list. Typed
// text passes through textChanged to filter, which collects the hits, marks them and the groups
// above them in m_shown, and has applyVisibility hide the rest. step and currentChanged then move
// and count among the hits by their place in the list. Those places hold only for one reading, so
// changes to the tree's rows or a new generation of search keys make it stale, and ensureSession
// reads again.
const int kBarHeight = 22;

// The find glyph: a lens and its handle.
QIcon magnifierIcon(const QColor &color)
{
    QPixmap pixmap(14, 14);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6));
    painter.drawEllipse(QRectF(1.5, 1.5, 7.5, 7.5));
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8.6, 8.6), QPointF(12.5, 12.5));
    return QIcon(pixmap);
}

// Strictly below: the walk starts at the parent, so a node does not lie below itself, and a null
// node lies below nothing.
bool liesBelow(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor)
{
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- the main window's side

void TFormQuillet3::setupFind()
{
    Finder = new TreeFinder(this);

    ActionFind = new QAction(QStringLiteral("検索"), this);
    ActionFind->setObjectName(QStringLiteral("ActionFind"));
    ActionFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionFind->setShortcutContext(Qt::WindowShortcut);
    ActionFind->setToolTip(QStringLiteral("ｴﾝﾄﾘｰを検索 (Ctrl+F)"));
    addAction(ActionFind);
    connect(ActionFind, &QAction::triggered, this, guarded(this, &TFormQuillet3::ActionFindExecute));

    // In the top bar, left of the buttons that act on the selected node.
    BtnFind = new QToolButton(PanelDetailNavi);
    BtnFind->setObjectName(QStringLiteral("BtnFind"));
    BtnFind->setAutoRaise(true);
    BtnFind->setCheckable(true);
    BtnFind->setFixedSize(BtnOpenSubWindo->size());
    BtnFind->setIconSize(BtnOpenSubWindo->iconSize());
    BtnFind->setIcon(magnifierIcon(palette().color(QPalette::ButtonText)));
    BtnFind->setToolTip(ActionFind->toolTip());
    if (auto *bar = qobject_cast<QHBoxLayout *>(PanelDetailNavi->layout()))
        bar->insertWidget(bar->indexOf(BtnOpenSubWindo), BtnFind);
    connect(BtnFind, &QToolButton::clicked, this, guarded([this] {
        if (Finder->isActive())
            Finder->closeKeeping();
        else
            Finder->open();
    }));

    // Above the tree.
    if (auto *column = qobject_cast<QVBoxLayout *>(TreeView1->parentWidget()->layout()))
        column->insertWidget(column->indexOf(TreeView1), Finder->PanelFind);
}

void TFormQuillet3::ActionFindExecute()
{
    Finder->open();
}

// ---------------------------------------------------------------- the bar

TreeFinder::TreeFinder(TFormQuillet3 *form)
    : QObject(form)
    , m_form(form)
    , m_index(new EntrySearchIndex(form->Store(), this))
{
    setObjectName(QStringLiteral("Finder"));
    createBar();

    // The first find after a load keys every entry: off the GUI thread, unless other work runs there.
    m_index->setRunner([](const std::function<void()> &work) {
        if (WorkOffThread::busy())
            work();
        else
            WorkOffThread::run(work);
    });
    connect(m_index, &EntrySearchIndex::keysChanged, this, guarded([this] { m_narrowable = false; }));
    QTreeWidget *tree = m_form->TreeView1;
    // After these the nodes held here may be gone: read the tree again before the next use.
    QAbstractItemModel *model = tree->model();
    const auto stale = [this] { m_sessionValid = false; };
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, stale);
    connect(model, &QAbstractItemModel::rowsInserted, this, stale);
    connect(model, &QAbstractItemModel::rowsMoved, this, stale);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, stale);
    connect(model, &QAbstractItemModel::layoutChanged, this, stale);
    connect(tree, &QTreeWidget::currentItemChanged, this, guarded(this, &TreeFinder::currentChanged));

    // Enter and Esc in the tree too, once the user went there to look at the hits.
    EventHook::install(tree, [this](QObject *, QEvent *event) {
        if (!m_active || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        return handleKey(key);
    });
}

TreeFinder::~TreeFinder() = default;

void TreeFinder::createBar()
{
    PanelFind = new QWidget(m_form);
    PanelFind->setObjectName(QStringLiteral("PanelFind"));
    PanelFind->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(PanelFind);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(2);

    edFind = new QLineEdit(PanelFind);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(QStringLiteral("ﾀｲﾄﾙ・URL・ID・ﾒｰﾙ・記述を検索"));
    edFind->setToolTip(QStringLiteral("↑↓: 前後の該当ｴﾝﾄﾘｰ； Enter: 選択して閉じる； Esc: 元の選択に戻る"));
    row->addWidget(edFind, 1);

    LabelFindCount = new QLabel(PanelFind);
    LabelFindCount->setObjectName(QStringLiteral("LabelFindCount"));
    LabelFindCount->setMinimumWidth(40);
    LabelFindCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(LabelFindCount);

    BtnFindClose = new QToolButton(PanelFind);
    BtnFindClose->setObjectName(QStringLiteral("BtnFindClose"));
    BtnFindClose->setAutoRaise(true);
    BtnFindClose->setText(QStringLiteral("×"));
    BtnFindClose->setToolTip(QStringLiteral("検索を閉じる (選択したｴﾝﾄﾘｰのまま)"));
    BtnFindClose->setFixedSize(kBarHeight - 2, kBarHeight - 2);
    row->addWidget(BtnFindClose);
    PanelFind->hide();

    connect(edFind, &QLineEdit::textChanged, this, guarded(this, &TreeFinder::textChanged));
    connect(BtnFindClose, &QToolButton::clicked, this, guarded(this, &TreeFinder::closeKeeping));
    EventHook::install(edFind, [this](QObject *, QEvent *event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        return handleKey(static_cast<QKeyEvent *>(event)->key());
    });
}

// Shared by the edit and the tree. True means the key was used up here, false leaves it to the
// widget.
bool TreeFinder::handleKey(int key)
{
    try {
        switch (key) {
        case Qt::Key_Down:
            step(1);
            return true;
        case Qt::Key_Up:
            step(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            closeKeeping();
            return true;
        case Qt::Key_Escape:
            closeRestoring();
            return true;
        default:
            return false;
        }
    } catch (...) {
        QuilletApplication::HandleException();
        // The key counts as handled even after an error, so the widget does not act on it as well.
        return true;
    }
}

// ---------------------------------------------------------------- opening and closing

void TreeFinder::open()
{
    // Finding is already under way: the hits and the node to go back to stay, and the text is
    // selected so that typing replaces it.
    if (m_active) {
        edFind->setFocus();
        edFind->selectAll();
        return;
    }
    const bool slow = !m_index->isBuilt();
    if (slow)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_index->ensureBuilt();
    if (slow)
        QGuiApplication::restoreOverrideCursor();

    m_active = true;
    const QTreeWidgetItem *current = m_form->TreeView1->currentItem();
    // Kept as a RECID and not as a pointer, since the node may be deleted before the bar closes.
    // With -1 there is nothing to go back to.
    m_before = current ? TFormQuillet3::NodeRecID(current) : -1;
    m_needle.clear();
    m_hits.clear();
    m_narrowable = false;
    m_expandedByFind.clear();
    // Rows hidden or shown in the meantime raise no model signal, so a fresh reading is forced to
    // get the hidden flags right.
    m_sessionValid = false;
    ensureSession();

    // Clearing would emit textChanged and run a filter; the state is already reset by hand.
    edFind->blockSignals(true);
    edFind->clear();
    edFind->blockSignals(false);
    PanelFind->show();
    m_form->BtnFind->setChecked(true);
    edFind->setFocus();
    updateCount();
}

void TreeFinder::closeKeeping()
{
    close(false);
}

void TreeFinder::closeRestoring()
{
    close(true);
}

void TreeFinder::close(bool restore)
{
    if (!m_active)
        return;
    // Cleared first, so that the selection made at the end is not taken by currentChanged for a
    // move among the hits.
    m_active = false;
    // The tree may have changed since the last keystroke; showAll needs nodes that still exist and
    // their present hidden state.
    ensureSession();
    QTreeWidget *tree = m_form->TreeView1;
    QTreeWidgetItem *target = tree->currentItem();
    if (restore && m_before >= 0) {
        // If the node was deleted while finding, the search fails and the current node stays the
        // target.
        const auto it = std::find_if(
            m_nodes.begin(), m_nodes.end(), [this](const Node &node) { return node.recId == m_before; });
        if (it != m_nodes.end())
            target = it->item;
    }
    // Must come before the selection: the target's row has to be visible again, and the groups
    // above it are kept open for it.
    showAll(target);
    m_expandedByFind.clear();
    m_needle.clear();
    m_hits.clear();
    edFind->blockSignals(true);
    edFind->clear();
    edFind->blockSignals(false);
    PanelFind->hide();
    m_form->BtnFind->setChecked(false);
    LabelFindCount->clear();
    dropSession();
    tree->setFocus();
    // Selecting the current node again would do nothing, so it is only scrolled to; the rows that
    // came back may have pushed it out of view.
    if (target && target != tree->currentItem())
        select(target);
    else if (target)
        tree->scrollToItem(target);
}

// ---------------------------------------------------------------- narrowing

void TreeFinder::textChanged(const QString &text)
{
    if (!m_active)
        return;
    try {
        filter(EntrySearchIndex::normalize(text));
    } catch (...) {
        QuilletApplication::HandleException();
    }
}

void TreeFinder::filter(const QString &needle)
{
    // Comes before the narrowing test: a new reading empties m_hits and clears m_narrowable, so
    // old places are never looked up in a new list.
    ensureSession();
    QTreeWidget *tree = m_form->TreeView1;
    if (needle.isEmpty()) {
        showAll(tree->currentItem());
        m_needle.clear();
        m_hits.clear();
        m_narrowable = false;
        updateCount();
        return;
    }

    std::vector<int> hits;
    // The old text may sit anywhere in the new one: "ail" to "mail" narrows, while "mail" to "mal"
    // searches all nodes again. The last hits have a slot already, so it is not checked here.
    if (m_narrowable && !m_needle.isEmpty() && needle.contains(m_needle)) {
        // Whatever contains the longer text contains the shorter one: only the last hits can match.
        for (const int i : m_hits) {
            if (m_index->slotContains(m_nodes[static_cast<size_t>(i)].slot, needle))
                hits.push_back(i);
        }
    } else {
        // Going up through the list keeps the hits ascending, which the binary searches in filter,
        // step and updateCount rely on. Nodes without a slot cannot be hits.
        for (int i = 0; i < static_cast<int>(m_nodes.size()); ++i) {
            const int slot = m_nodes[static_cast<size_t>(i)].slot;
            if (slot >= 0 && m_index->slotContains(slot, needle))
                hits.push_back(i);
        }
    }
    // Replaced only after the search is complete, so an error during it leaves the former hits and
    // text together.
    m_hits.swap(hits);
    m_needle = needle;
    m_narrowable = true;

    m_shown.assign(m_nodes.size(), 0);
    for (const int hit : m_hits) {
        // Climbs from the hit to the top level and stops at the first marked node, whose ancestors
        // are marked too. With group 0, subgroup 1 and hits 2 and 3, hit 2 marks 2, 1 and 0; hit 3
        // marks itself and stops at 1.
        for (int i = hit; i >= 0 && !m_shown[static_cast<size_t>(i)]; i = m_nodes[static_cast<size_t>(i)].parent)
            m_shown[static_cast<size_t>(i)] = 1;
    }
    applyVisibility();

    // A current node that is a hit stays selected while typing goes on; otherwise the first hit is
    // taken. Without hits the selection does not move. This follows applyVisibility, so the hit's
    // row is shown and its groups are open.
    const int current = indexOf(tree->currentItem());
    if (!m_hits.empty() && !std::binary_search(m_hits.begin(), m_hits.end(), current))
        select(m_nodes[static_cast<size_t>(m_hits.front())].item);
    updateCount();
}

// Only nodes whose parent shows are visited: below a hidden group nothing needs to change. The
// rows are hidden through the view with their parent's model index made once per group (an item
// would look its own and its parent's place up again for every row).
void TreeFinder::applyVisibility()
{
    QTreeWidget *tree = m_form->TreeView1;
    const QAbstractItemModel *model = tree->model();
    m_modelIndex.resize(m_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        Node &node = m_nodes[i];
        // A skipped node keeps its hidden flag, which still agrees with the tree; it is compared
        // again once its parent shows.
        if (node.parent >= 0 && !m_shown[static_cast<size_t>(node.parent)])
            continue;
        const QModelIndex parent = node.parent >= 0 ? m_modelIndex[static_cast<size_t>(node.parent)] : QModelIndex();
        const bool hide = !m_shown[i];
        // Pre-order puts a group before its children, so its index is ready when they need it.
        // Leaves are no one's parent and get none.
        if (m_shown[i] && node.item->childCount() > 0)
            m_modelIndex[i] = model->index(node.row, 0, parent);
        if (node.hidden != hide) {
            tree->setRowHidden(node.row, parent, hide);
            node.hidden = hide;
        }
        // Only groups found closed are recorded, so those the user had open stay open afterwards.
        if (!hide && node.item->childCount() > 0 && !node.item->isExpanded()) {
            node.item->setExpanded(true);
            m_expandedByFind.insert(node.recId);
        }
    }
}

// The whole tree again; the groups the finding opened close, except those above the given node.
// Those stay on record as opened by the finding: emptying the text and then Esc closes them too.
void TreeFinder::showAll(const QTreeWidgetItem *keepOpenFor)
{
    QTreeWidget *tree = m_form->TreeView1;
    const QAbstractItemModel *model = tree->model();
    m_modelIndex.resize(m_nodes.size());
    // Unlike applyVisibility this visits every node, since rows hidden by an earlier text may lie
    // below a group hidden later.
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        Node &node = m_nodes[i];
        const QModelIndex parent = node.parent >= 0 ? m_modelIndex[static_cast<size_t>(node.parent)] : QModelIndex();
        if (node.item->childCount() > 0)
            m_modelIndex[i] = model->index(node.row, 0, parent);
        if (node.hidden) {
            tree->setRowHidden(node.row, parent, false);
            node.hidden = false;
        }
    }
    if (!m_expandedByFind.isEmpty()) {
        // Runs over the nodes and not over the set, because entries are removed from the set on
        // the way.
        for (Node &node : m_nodes) {
            // If the kept node lies in B and B in A, both stay open, while a recorded group C
            // beside them closes. A recorded group that is itself the kept node closes too.
            if (m_expandedByFind.contains(node.recId) && !liesBelow(keepOpenFor, node.item)) {
                node.item->setExpanded(false);
                m_expandedByFind.remove(node.recId);
            }
        }
    }
    m_shown.assign(m_nodes.size(), 1);
}

// ---------------------------------------------------------------- moving among the hits

void TreeFinder::step(int direction)
{
    if (!m_active)
        return;
    QTreeWidget *tree = m_form->TreeView1;
    // ensureSession alone would empty the hits, and the key would only beep although the text may
    // still match.
    if (!sessionCurrent() && !m_needle.isEmpty())
        filter(m_needle); // the tree or the keys changed meanwhile: find again in what there is now
    ensureSession();
    if (m_needle.isEmpty()) {
        // Nothing typed: the arrows move through the tree as they do there.
        QTreeWidgetItem *current = tree->currentItem();
        // In an empty tree, or at either end of it, this is null and the selection stays.
        QTreeWidgetItem *next = !current ? tree->topLevelItem(0)
            : direction > 0              ? tree->itemBelow(current)
                                         : tree->itemAbove(current);
        if (next)
            select(next);
        return;
    }
    if (m_hits.empty()) {
        MessageBeep();
        return;
    }
    const int current = indexOf(tree->currentItem());
    auto it = m_hits.cend();
    if (current < 0) {
        it = m_hits.cbegin();
    } else if (direction > 0) {
        // The current node need not be a hit. With hits 3, 7 and 12, going down from 7 gives 12
        // and from 5 gives 7; going up gives 3 from both.
        it = std::upper_bound(m_hits.cbegin(), m_hits.cend(), current);
    } else {
        const auto at = std::lower_bound(m_hits.cbegin(), m_hits.cend(), current);
        if (at != m_hits.cbegin())
            it = at - 1;
    }
    // Moving does not wrap around from one end to the other.
    if (it == m_hits.cend())
        return; // at the first or the last hit already
    select(m_nodes[static_cast<size_t>(*it)].item);
}

// As a click selects: the change handler moves the entry table and the detail page with it.
void TreeFinder::select(QTreeWidgetItem *item)
{
    m_form->TreeView1->setCurrentItem(item);
}

void TreeFinder::currentChanged(QTreeWidgetItem *, QTreeWidgetItem *previous)
{
    // With a stale reading the places are unknown; the count is brought up to date at the next
    // search or step.
    if (!m_active || !m_sessionValid)
        return;
    // Automatic expansion closes the group left; while finding, that would hide hits in it.
    const int left = indexOf(previous);
    // Qt calls slots in the order they were connected, so this can reopen the group only if the
    // automatic expansion was connected earlier. The previous node is first looked up by address,
    // and its members are used only when it is found.
    if (!m_needle.isEmpty() && left >= 0 && m_shown[static_cast<size_t>(left)] && previous->childCount() > 0
        && !previous->isExpanded())
        previous->setExpanded(true);
    updateCount();
}

QList<QTreeWidgetItem *> TreeFinder::hits()
{
    QList<QTreeWidgetItem *> items;
    // A stale reading may hold pointers to deleted nodes, so the list is empty then; nothing is
    // read again here.
    if (!m_sessionValid)
        return items;
    for (const int i : m_hits)
        items.append(m_nodes[static_cast<size_t>(i)].item);
    return items;
}

void TreeFinder::updateCount()
{
    if (m_needle.isEmpty()) {
        LabelFindCount->clear();
        return;
    }
    if (m_hits.empty()) {
        LabelFindCount->setText(QStringLiteral("該当なし"));
        return;
    }
    const int current = indexOf(m_form->TreeView1->currentItem());
    // With hits 3, 7 and 12, current node 7 gives "2/3". Node 5 also lands on 7 but is not equal
    // to it, so the label shows "-/3", as it does for -1 when there is no current node.
    const auto at = std::lower_bound(m_hits.cbegin(), m_hits.cend(), current);
    const QString position
        = at != m_hits.cend() && *at == current ? QString::number(at - m_hits.cbegin() + 1) : QStringLiteral("-");
    LabelFindCount->setText(QStringLiteral("%1/%2").arg(position).arg(m_hits.size()));
}

// ---------------------------------------------------------------- the tree as read

int TreeFinder::indexOf(const QTreeWidgetItem *item) const
{
    // A stale reading answers -1 like an unknown node, so callers do not get a place in an
    // outdated list.
    return item && m_sessionValid ? m_indexOf.value(item, -1) : -1;
}

bool TreeFinder::sessionCurrent() const
{
    // The slots in m_nodes were taken from one generation of the keys, so an unchanged tree alone
    // is not enough.
    return m_sessionValid && m_index->isBuilt() && m_sessionGeneration == m_index->generation();
}

void TreeFinder::ensureSession()
{
    if (sessionCurrent())
        return;
    // The slots and the generation are read from the index below, so it has to be built first.
    m_index->ensureBuilt();
    const QList<QTreeWidgetItem *> order = m_form->NodesInOrder();
    m_nodes.clear();
    m_indexOf.clear();
    m_nodes.reserve(static_cast<size_t>(order.size()));
    m_indexOf.reserve(order.size());
    // Pre-order meets the children of a node in their order: counting them gives each its row.
    std::vector<int> childrenSeen(static_cast<size_t>(order.size()), 0);
    int topLevelSeen = 0;
    for (QTreeWidgetItem *item : order) {
        Node node;
        node.item = item;
        // Relies on NodesInOrder giving a parent before its children; a child met first would be
        // taken for a top-level node.
        node.parent = item->parent() ? m_indexOf.value(item->parent(), -1) : -1;
        // For group A with children a1 and a2, followed by group B, the rows come out as 0, 0, 1
        // and 1.
        node.row = node.parent >= 0 ? childrenSeen[static_cast<size_t>(node.parent)]++ : topLevelSeen++;
        node.recId = TFormQuillet3::NodeRecID(item);
        node.slot = m_index->slotOf(node.recId);
        // Taken from the tree, since a new reading in the middle of finding meets rows that an
        // earlier filter has hidden.
        node.hidden = item->isHidden();
        m_indexOf.insert(item, static_cast<int>(m_nodes.size()));
        m_nodes.push_back(node);
    }
    m_shown.assign(m_nodes.size(), 1);
    // m_needle and m_expandedByFind survive a new reading: step searches again with the text, and
    // the groups are recorded by RECID, not by place.
    m_hits.clear(); // they were places in the old reading
    m_narrowable = false;
    m_sessionValid = true;
    m_sessionGeneration = m_index->generation();
}

// Gives most of the memory back while the bar is closed. Model indexes are not persistent and must
// not be used after the tree has changed.
void TreeFinder::dropSession()
{
    m_sessionValid = false;
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_indexOf.clear();
    m_indexOf.squeeze();
    m_shown.clear();
    m_modelIndex.clear();
    m_modelIndex.shrink_to_fit();
    m_hits.clear();
}
