#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TDataModuleQuillet3;

// The startup-password prompt. One prompt is made on first use and kept; it compares the cipher
// text of what was typed with the store's, so the clear password is never kept. While the data
// files are sealed nothing is compared: the password goes to an opener, which opens the files with
// it (a wrong one fails their authentication tag, SealedFileError WrongPassword) and loads them.
// What was typed is emptied from the field once it was tried (the heap is wiped as it is freed).
class TFormValidateWakeup : public QDialog
{
    Q_OBJECT

public:
    // Opens the sealed files with the password typed; raises SealedFileError or QuilletError.
    using Opener = std::function<void(const QString &password)>;

    // Shows the prompt modally; true when the right password was given (with an opener: when it
    // opened the files). A request while the prompt is already showing only brings it to the front
    // and answers false.
    static bool Execute(QWidget *_Form, TDataModuleQuillet3 *store, Opener opener = {});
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

    static QString WrongPasswordText();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool passwordOpens();
    void refuse(const QString &text);
    void wipeTyped();

    TDataModuleQuillet3 *m_store;
    Opener m_opener;
    QLabel *m_status = nullptr;
};
