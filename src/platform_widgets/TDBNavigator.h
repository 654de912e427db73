#pragma once

#include <QFlags>
#include <QPointer>
#include <QWidget>

class QToolButton;
class TClientDataSet;
class TDataSource;

enum TNavigateBtn
{
    nbFirst = 0x001,
    nbPrior = 0x002,
    nbNext = 0x004,
    nbLast = 0x008,
    nbInsert = 0x010,
    nbDelete = 0x020,
    nbEdit = 0x040,
    nbPost = 0x080,
    nbCancel = 0x100,
    nbRefresh = 0x200,
};
Q_DECLARE_FLAGS(TButtonSet, TNavigateBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TButtonSet)

// A row of buttons that move through and edit a table. The visible buttons share the width of
// the navigator. Enabling follows the table: First and Prior off at the beginning, Next and Last
// at the end, Delete on an empty table, Post and Cancel only while a row is edited, Edit only
// while none is.
class TDBNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit TDBNavigator(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);

    TButtonSet VisibleButtons() const { return m_visible; }
    void SetVisibleButtons(TButtonSet buttons);
    QToolButton *Button(TNavigateBtn which) const;

    // Delete asks first: "レコードを削除しますか?" with OK and Cancel.
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetConfirmDelete(bool confirm) { m_confirmDelete = confirm; }

    // What a click on the button does; errors go to the general error report.
    void BtnClick(TNavigateBtn which);

signals:
    void Click(TNavigateBtn which); // after the button's action

protected:
    void changeEvent(QEvent *event) override;

private:
    void perform(TNavigateBtn which);
    void updateButtons();

    QPointer<TDataSource> m_source;
    TButtonSet m_visible;
    bool m_confirmDelete = true;
};
