#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QTableWidget;

// The status picker: a small borderless pop-up listing the eight list-item statuses, each as a
// coloured square and its name. The names are taken once, when the picker is first created; the
// colours are read at every drawing.
class TFormStateMenu : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 15;
    static constexpr int kColorWidth = 15;
    static constexpr int kNameWidth = 150;

    // Shows the picker modally with the row of _Stat at the height of _Point (screen pixels) and
    // its left edge at _Point's x. Returns the picked status, or -1 when the user cancelled.
    static int Execute(QWidget *Sender, int _Stat, const QPoint &_Point);
    static TFormStateMenu *Instance();

    explicit TFormStateMenu(QWidget *parent = nullptr);

    int MenuID() const { return fMenuID; }
    QPoint AnchorPoint() const { return wPoint; }

    QTableWidget *StringGridStateList = nullptr;

    // --- handlers
    void FormActivate();
    void StringGridStateListMouseUp(Qt::MouseButton button, const QPoint &pos);
    void StringGridStateListKeyUp(int key);
    void StringGridStateListMouseLeave();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int fMenuID = 0;
    QPoint wPoint;

};
