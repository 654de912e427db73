#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TDataModuleQuillet3;

// The startup-password prompt. One prompt is made on first use and kept; it compares the cipher
// text of what was typed with the store's, so the clear password is never kept.
class TFormValidateWakeup : public QDialog
{
    Q_OBJECT

public:
    // Shows the prompt modally; true when the right password was given. A request while the prompt
    // is already showing only brings it to the front and answers false.
    static bool Execute(QWidget *_Form, TDataModuleQuillet3 *store);
    // The prompt, once it exists.
    static TFormValidateWakeup *Instance();

    TFormValidateWakeup(TDataModuleQuillet3 *store, QWidget *_Owner);

    QLabel *Label1 = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnOK = nullptr;
    QStatusBar *StatusBar1 = nullptr;

    QString StatusText() const;

    void FormActivate();
    void BtnOKClick();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TDataModuleQuillet3 *m_store;
    QLabel *m_status = nullptr;
};
