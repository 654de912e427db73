#include "EntryTreeWidget.h"

bool EntryTreeWidget::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // The view's timers start only the delayed rename of a click on the selected node.
    if (m_inTimer && !hasFocus())
        return false;
    return QTreeWidget::edit(index, trigger, event);
}

void EntryTreeWidget::timerEvent(QTimerEvent *event)
{
    m_inTimer = true;
    QTreeWidget::timerEvent(event);
    m_inTimer = false;
}
