/*
 * Asks for the startup password in a modal dialog and answers whether it was accepted. Execute
 * reuses one prompt registered with ProgramContext, hands it the opener for this run and blocks in
 * exec until the user accepts or rejects. The OK button leads through BtnOKClick to passwordOpens,
 * which either compares with the store or lets the opener try the files; a failure goes to refuse
 * and the dialog stays open. The field is emptied on each activation and again once the dialog
 * ends.
 */
#include "UnitValidateWakeup.h"

#include "DialogService.h"
#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "SealedFile.h"
#include "UnitDataModuleQuillet3.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QSize kClientSize(352, 174);

} // namespace

// store and _Form count only when the prompt is made; a later call that finds it reuses the store
// and parent it already has.
bool TFormValidateWakeup::Execute(QWidget *_Form, TDataModuleQuillet3 *store, Opener opener)
{
    TFormValidateWakeup *prompt = Instance();
    if (!prompt) {
        prompt = new TFormValidateWakeup(store, _Form);
        ProgramContext::current().setSingle(prompt);
    }
    // exec runs its own event loop, so a second request can arrive while the first still waits. It
    // leaves before m_opener is assigned, so the running prompt keeps its opener.
    if (prompt->isVisible()) {
        prompt->raise();
        prompt->activateWindow();
        return false;
    }
    prompt->m_opener = std::move(opener);
    const bool accepted = prompt->exec() == QDialog::Accepted;
    prompt->wipeTyped();
    // The prompt outlives this call, so the opener is dropped together with whatever it captured.
    prompt->m_opener = nullptr;
    return accepted;
}

TFormValidateWakeup *TFormValidateWakeup::Instance()
{
    return ProgramContext::current().single<TFormValidateWakeup>();
}

TFormValidateWakeup::TFormValidateWakeup(TDataModuleQuillet3 *store, QWidget *_Owner)
    : QDialog(_Owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_store(store)
{
    setObjectName(QStringLiteral("FormValidateWakeup"));
    setWindowTitle(QStringLiteral("Quillet3.7"));
    setFixedSize(kClientSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(this);
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(32, 24, 32, 8);
    Label1 = new QLabel(QStringLiteral("起動パスワード"), body);
    Label1->setObjectName(QStringLiteral("Label1"));
    edPassword = new QLineEdit(body);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password); // also keeps the input method out
    edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    Label1->setBuddy(edPassword);
    form->addWidget(Label1);
    form->addWidget(edPassword);
    form->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("ＯＫ"), body);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), body);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    form->addLayout(buttons);
    column->addWidget(body, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_status = new QLabel(StatusBar1);
    StatusBar1->addWidget(m_status, 1);
    column->addWidget(StatusBar1);

    connect(BtnOK, &QPushButton::clicked, this, guarded(this, &TFormValidateWakeup::BtnOKClick));
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc rejects as well
}

QString TFormValidateWakeup::StatusText() const
{
    return m_status->text();
}

bool TFormValidateWakeup::event(QEvent *event)
{
    // Happens on every activation: leaving the window and coming back also empties the field and
    // the status line.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

// On a 1920 x 1080 screen at the origin the centre is (959, 539); less half of 352 x 174 the
// window lands at (783, 452).
void TFormValidateWakeup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Its owner, the controller, is never on the screen: centre on the screen instead.
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TFormValidateWakeup::FormActivate()
{
    wipeTyped();
    m_status->clear();
    edPassword->setFocus();
}

QString TFormValidateWakeup::WrongPasswordText()
{
    return QStringLiteral("起動バスワードが正しくありません。");
}

void TFormValidateWakeup::BtnOKClick()
{
    if (!passwordOpens())
        return;
    wipeTyped();
    accept();
}

bool TFormValidateWakeup::passwordOpens()
{
    if (!m_opener) {
        if (m_store->pEncryptStr(edPassword->text()) != m_store->pWakeupPass) {
            refuse(WrongPasswordText());
            return false;
        }
        return true;
    }
    try {
        // The key's derivation takes a moment.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore
        {
            // Unwinding destroys this before a handler below runs, so the wait cursor is gone when
            // refuse reports the error.
            ~Restore() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        m_opener(edPassword->text());
    } catch (const SealedFileError &e) {
        refuse(e.kind() == SealedFileError::Kind::WrongPassword ? WrongPasswordText() : e.message());
        return false;
    } catch (const QuilletError &e) {
        refuse(e.message());
        return false;
    }
    return true;
}

// Reports in the status line: a message box would deactivate the prompt, and on its return
// FormActivate would erase the message.
void TFormValidateWakeup::refuse(const QString &text)
{
    MessageBeep();
    m_status->setText(text);
    // The next try replaces what was typed.
    edPassword->setFocus();
    edPassword->selectAll();
}

void TFormValidateWakeup::wipeTyped()
{
    edPassword->clear();
}
