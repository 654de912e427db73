#pragma once

#include <QDialog>
#include <QPointer>

class QCoreApplication;
class QLabel;
class QLineEdit;
class TMemo;
class QPushButton;

// The about box: title, file name, version, folder, rights notice and contact line, all read at
// run time from the application object and the executable's version information. It is made once,
// filled once, and then only shown and hidden.
class TFormAboutSimple : public QDialog
{
    Q_OBJECT

public:
    // Opens the box modally; a request while it is showing only raises it. Throws QuilletError when
    // the version information has no translation table (the box then exists, partly filled).
    static void Execute(QCoreApplication *_Application, QWidget *_Form);
    static TFormAboutSimple *Instance();

    explicit TFormAboutSimple(QWidget *_Owner);

    QLabel *ProgramIcon = nullptr;
    QLabel *LabelProductName = nullptr;
    QLabel *LabelProgramName = nullptr;
    QLabel *LabelVersion = nullptr;
    TMemo *MemoHome = nullptr;
    QLabel *LabelCopyrightEx = nullptr;
    QLineEdit *LabelContact = nullptr;
    QPushButton *ButtonOK = nullptr;

    void LoadVersionInfo(QCoreApplication *application);
    // One string value of the version information; empty when there is none.
    QString GetVersionValue(const QString &key) const;

    void ButtonOKClick();
    void FormDeactivate();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString fFilePath;
    bool m_wasActive = false;
};
