#pragma once

#include <QLabel>

class QAbstractItemView;

// A line of help inside an item view that has no rows: it tells a new user where the first row
// comes from, and goes away with that row. It lets every click through to the view, so the
// view's own menu still opens where the hint stands.
class EmptyViewHint : public QLabel
{
public:
    EmptyViewHint(QAbstractItemView *view, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QAbstractItemView *m_view;
};
