/*
 * Converts between outer screen rectangles and the inner geometry that Qt sets, and looks up icons
 * among the actions below an owner widget.
 */
#include "FormPlacement.h"

#include <QAction>
#include <QWidget>
#include <QWindow>

QRect GetFormRect(const QWidget *form)
{
    if (!form)
        return {};
    if (form->isWindow())
        return form->frameGeometry();
    return QRect(form->mapToGlobal(QPoint(0, 0)), form->size());
}

void SetFormRect(QWidget *window, const QRect &outer, const QWidget *frameLike)
{
    // A window on the screen knows its frame; one not shown yet gets the frame of a window the
    // same window manager decorates.
    QMargins frame;
    if (window->isVisible() && window->windowHandle()) {
        frame = window->windowHandle()->frameMargins();
    } else if (frameLike && frameLike->isWindow()) {
        const QRect inner = frameLike->geometry();
        const QRect whole = frameLike->frameGeometry();
        // An inner left edge of 108 in a frame starting at 100 gives a left margin of 8. If
        // neither branch applies, the margins stay zero and the outer rectangle is used unchanged.
        frame = QMargins(inner.left() - whole.left(), inner.top() - whole.top(), whole.right() - inner.right(),
            whole.bottom() - inner.bottom());
    }
    window->setGeometry(outer.marginsRemoved(frame));
}

QIcon OwnerImage(const QWidget *owner, int index)
{
    if (!owner)
        return {};
    for (const QAction *action : owner->findChildren<QAction *>()) {
        // A matching action without a picture is passed over, so a later one with the same index
        // can still supply it.
        if (action->property("imageIndex").toInt() == index && !action->icon().isNull())
            return action->icon();
    }
    return {};
}
