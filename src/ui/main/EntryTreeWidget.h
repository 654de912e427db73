#pragma once

#include <QTreeWidget>

// The tree of groups and entries. A click on the selected node renames it in place after the
// double-click time has passed, as on the desktop; the rename does not start when the focus has
// left the tree meanwhile (Ctrl+F opened the find bar, say), or what is typed there would rename
// the node.
class EntryTreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool m_inTimer = false;
};
