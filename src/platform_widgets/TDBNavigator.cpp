/*
 * Builds a row of buttons that move through, edit and refresh the table behind a data source. The
 * kButtons table drives construction and lookup: each button gets its object name there, and
 * Button finds it again by that name. A click goes through BtnClick to perform, which calls the
 * data set, and Click is emitted unless an exception was caught. Signals from the source lead back
 * to updateButtons, which works out the enabled state of the buttons from the table's state and
 * position.
 */
#include "TDBNavigator.h"

#include "QuilletApplication.h"
#include "TClientDataSet.h"
#include "TDataSource.h"
#include "TFieldDataLink.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

struct ButtonInfo
{
    TNavigateBtn which;
    const char *name;
    const char16_t *hint;
};

// The order here is the order on screen. A further button needs an entry here as well as a case in
// glyphFor and perform and a line in updateButtons.
constexpr ButtonInfo kButtons[] = {
    {nbFirst, "First", u"最初のレコード"},
    {nbPrior, "Prior", u"前のレコード"},
    {nbNext, "Next", u"次のレコード"},
    {nbLast, "Last", u"最後のレコード"},
    {nbInsert, "Insert", u"レコードの挿入"},
    {nbDelete, "Delete", u"レコードの削除"},
    {nbEdit, "Edit", u"レコードの編集"},
    {nbPost, "Post", u"編集の確定"},
    {nbCancel, "Cancel", u"編集のキャンセル"},
    {nbRefresh, "Refresh", u"データの更新"},
};

// The glyphs are drawn rather than taken from a font, so that they look the same everywhere.
QIcon glyphFor(TNavigateBtn which, const QColor &color)
{
    // The coordinates below are pixels in this 16 by 16 square, with y growing downwards.
    constexpr int s = 16;
    QPixmap pixmap(s, s);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(color);
    const auto triangle = [&p](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF {a, b, c}); };
    switch (which) {
    case nbFirst:
        p.drawLine(QPointF(4, 4), QPointF(4, 12));
        triangle({12, 4}, {12, 12}, {6, 8});
        break;
    case nbPrior:
        triangle({11, 4}, {11, 12}, {5, 8});
        break;
    case nbNext:
        triangle({5, 4}, {5, 12}, {11, 8});
        break;
    case nbLast:
        triangle({4, 4}, {4, 12}, {10, 8});
        p.drawLine(QPointF(12, 4), QPointF(12, 12));
        break;
    case nbInsert:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case nbDelete:
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case nbEdit:
        triangle({4, 11}, {12, 11}, {8, 5});
        break;
    case nbPost:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF {QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)});
        break;
    case nbCancel:
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case nbRefresh: {
        p.setBrush(Qt::NoBrush);
        QPainterPath arc;
        // Moving to the start first avoids a line from the origin to the arc. The arc runs
        // counterclockwise from 60 degrees through 270 to 330, which leaves a quarter of the
        // circle open, and the arrow head sits at its 60-degree end.
        arc.arcMoveTo(QRectF(3, 3, 10, 10), 60);
        arc.arcTo(QRectF(3, 3, 10, 10), 60, 270);
        p.drawPath(arc);
        p.setBrush(color);
        // Without a pen the arrow head is filled only; the 2-pixel outline would make it too thick
        // for its size.
        p.setPen(Qt::NoPen);
        triangle({9, 1}, {13, 5}, {8, 6});
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const ButtonInfo &info : kButtons) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(info.name));
        button->setToolTip(QString::fromUtf16(info.hint));
        button->setIcon(glyphFor(info.which, palette().color(QPalette::ButtonText)));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Lets a layout squeeze the bar below the size the buttons would otherwise ask for.
        button->setMinimumSize(1, 1);
        // A click does not take the focus, so the control being edited keeps it while the button
        // acts on the table.
        button->setFocusPolicy(Qt::NoFocus);
        const TNavigateBtn which = info.which;
        connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        layout->addWidget(button);
        m_visible |= which;
    }
    updateButtons();
}

// The names in kButtons must stay unique for this search to find the right button. A value that is
// not in the table, such as two flags combined, gives null.
QToolButton *TDBNavigator::Button(TNavigateBtn which) const
{
    for (const ButtonInfo &info : kButtons) {
        if (info.which == which)
            return findChild<QToolButton *>(QString::fromLatin1(info.name), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

void TDBNavigator::SetDataSource(TDataSource *source)
{
    if (m_source == source)
        return;
    // Drops all connections from the old source, so that its changes no longer alter the buttons.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::DataSetChanged, this, &TDBNavigator::updateButtons);
        connect(m_source, &TDataSource::Scrolled, this, &TDBNavigator::updateButtons);
        connect(m_source, &TDataSource::StateChanged, this, &TDBNavigator::updateButtons);
        connect(m_source, &QObject::destroyed, this, &TDBNavigator::updateButtons);
    }
    updateButtons();
}

void TDBNavigator::SetVisibleButtons(TButtonSet buttons)
{
    m_visible = buttons;
    for (const ButtonInfo &info : kButtons)
        Button(info.which)->setVisible(buttons.testFlag(info.which));
}

void TDBNavigator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // updateButtons takes the navigator's own enabled state into account, so the buttons must be
    // worked out again when it changes.
    if (event->type() == QEvent::EnabledChange)
        updateButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn which)
{
    try {
        perform(which);
    } catch (...) {
        QuilletApplication::HandleException();
        return;
    }
    // An exception skips this signal, but a quiet return from perform does not: Click is also
    // emitted when the user declines a delete or no table is open.
    emit Click(which);
}

void TDBNavigator::perform(TNavigateBtn which)
{
    TClientDataSet *dataSet = m_source ? m_source->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        return;
    switch (which) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbLast:
        dataSet->Last();
        break;
    case nbInsert:
        dataSet->Insert();
        break;
    case nbDelete:
        // Tested before the question, so an empty table never asks for confirmation.
        if (dataSet->IsEmpty())
            return;
        if (m_confirmDelete && !ConfirmRecordDelete())
            return;
        dataSet->Delete();
        break;
    case nbEdit:
        dataSet->Edit();
        break;
    case nbPost:
        dataSet->Post();
        break;
    case nbCancel:
        dataSet->Cancel();
        break;
    case nbRefresh:
        // The table lives in memory: nothing to fetch again, but what is typed is posted and every
        // control of the source shows the rows anew.
        dataSet->CheckBrowseMode();
        m_source->notifyDataSetChanged();
        break;
    }
}

void TDBNavigator::updateButtons()
{
    const TClientDataSet *dataSet = m_source ? m_source->DataSet() : nullptr;
    // Every later use of dataSet is guarded by this flag, so a missing source or data set simply
    // turns all the buttons off.
    const bool active = isEnabled() && dataSet && dataSet->Active();
    const bool editing
        = active && (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert);
    // Backward moves depend on Bof and forward moves on Eof: at Bof, First and Prior are off while
    // Next and Last can stay on.
    const bool up = active && !dataSet->Bof();
    const bool down = active && !dataSet->Eof();
    // The result of Button is used without a null test, so each value passed below must have an
    // entry in kButtons.
    const auto enable = [this](TNavigateBtn which, bool on) { Button(which)->setEnabled(on); };
    enable(nbFirst, up);
    enable(nbPrior, up);
    enable(nbNext, down);
    enable(nbLast, down);
    enable(nbDelete, active && !dataSet->IsEmpty());
    enable(nbInsert, active);
    // Edit is the opposite of Post and Cancel in an open table: browsing enables Edit alone, while
    // edit or insert state enables the other two.
    enable(nbEdit, active && !editing);
    enable(nbPost, editing);
    enable(nbCancel, editing);
    enable(nbRefresh, active);
}
