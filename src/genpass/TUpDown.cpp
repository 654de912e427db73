/*
 * Pairs an up and a down button with a line edit to step an integer within a range. Clicks and the
 * edit's plain Up and Down keys both end in StepBy, which starts from Position, so a number typed
 * by hand is the base of the next step.
 */
#include "TUpDown.h"

#include "GuardedConnect.h"
#include "TIniFile.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QToolButton *b : {m_up, m_down}) {
        b->setArrowType(b == m_up ? Qt::UpArrow : Qt::DownArrow);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->setFixedWidth(16);
        column->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, guarded([this] { StepBy(1); }));
    connect(m_down, &QToolButton::clicked, this, guarded([this] { StepBy(-1); }));
}

void TUpDown::Associate(QLineEdit *edit)
{
    if (m_edit)
        m_edit->removeEventFilter(this);
    m_edit = edit;
    if (m_edit)
        m_edit->installEventFilter(this);
}

// qMax keeps the upper bound from falling below the lower, which qBound needs: SetRange(5, 3)
// gives 5 to 5. The edit's text is not rewritten here.
void TUpDown::SetRange(int min, int max)
{
    m_min = min;
    m_max = qMax(min, max);
    m_position = qBound(m_min, m_position, m_max);
}

// Typed text wins over the stored position: in a range of 1 to 10, "15" reads as 10. Text that is
// no integer falls back to m_position.
int TUpDown::Position() const
{
    if (m_edit) {
        if (const std::optional<int> typed = TIniFile::parseInteger(m_edit->text().trimmed()))
            return qBound(m_min, *typed, m_max);
    }
    return m_position;
}

void TUpDown::SetPosition(int position)
{
    m_position = qBound(m_min, position, m_max);
    if (m_edit)
        m_edit->setText(QString::number(position));
}

void TUpDown::StepBy(int steps)
{
    SetPosition(qBound(m_min, Position() + steps, m_max));
}

bool TUpDown::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: an edit being destroyed still sends events, and is then no QLineEdit.
    if (event->type() == QEvent::KeyPress && watched == m_edit) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // With a modifier held, the arrows are left to the edit itself.
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            StepBy(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
