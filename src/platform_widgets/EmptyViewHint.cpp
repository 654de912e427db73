/*
 * Lays a label over the viewport of an item view and shows it only while the model has no
 * top-level rows. Model signals lead to refresh(), which decides visibility, and an event filter
 * on the viewport keeps the label at the viewport's size. The view must already have its model
 * when the constructor runs.
 */
#include "EmptyViewHint.h"

#include <QAbstractItemView>
#include <QEvent>

EmptyViewHint::EmptyViewHint(QAbstractItemView *view, const QString &text)
    : QLabel(text, view->viewport())
    , m_view(view)
{
    setObjectName(QStringLiteral("EmptyViewHint"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setForegroundRole(QPalette::PlaceholderText);

    QAbstractItemModel *model = view->model();
    // Only the top level decides: rows added below other rows (a whole tree at a load) cost nothing.
    const auto topLevelChanged = [this](const QModelIndex &parent) {
        if (!parent.isValid())
            refresh();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, topLevelChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, topLevelChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &EmptyViewHint::refresh);
    connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyViewHint::refresh);
    view->viewport()->installEventFilter(this);
    refresh();
}

bool EmptyViewHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        setGeometry(m_view->viewport()->rect());
    // False lets the event through, since the viewport still has to handle its own resize.
    return false;
}

void EmptyViewHint::refresh()
{
    const bool empty = m_view->model()->rowCount() == 0;
    if (empty)
        setGeometry(m_view->viewport()->rect());
    setVisible(empty);
}
