#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

// A pair of arrow buttons that spin a whole number shown in an edit beside them. The edit is
// the number's home: each step starts from the edit's text (kept within the range), so a value
// typed there is what the arrows go on from. The arrow keys in the edit spin too.
class TUpDown : public QWidget
{
    Q_OBJECT

public:
    explicit TUpDown(QWidget *parent = nullptr);

    void Associate(QLineEdit *edit);
    QLineEdit *Associated() const { return m_edit; }

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    void SetRange(int min, int max);

    // The edit's number within the range; the last position when the edit holds no number.
    int Position() const;
    // Shows the number in the edit as given; the arrows bring it back into the range.
    void SetPosition(int position);

    void StepBy(int steps);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QLineEdit> m_edit;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
};
