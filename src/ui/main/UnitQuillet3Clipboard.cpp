// The copy buttons of the detail page and the clipboard state in status panel 2: a decrypted
// password is shown masked until the user double-clicks the status bar.

#include "UnitQuillet3.h"

#include "ClipboardWiper.h"
#include "QuilletApplication.h"
#include "TDBEdit.h"
#include "TField.h"
#include "UnitDataModuleQuillet3.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QString kMask = QStringLiteral("********");
constexpr qsizetype kShownChars = 20;
const QString kMore = QStringLiteral(">>");
constexpr int kClipboardPanel = 2;
// Clipboard managers (Klipper, KeePassXC's convention) keep data marked so out of their history.
const QString kPasswordHintType = QStringLiteral("x-kde-passwordManagerHint");

} // namespace

void TFormQuillet3::CopyFieldToClipboard(TDBEdit *edit, bool decrypt)
{
    try {
        // What the user typed and has not left yet is what the button copies.
        m_store->ClientDataSet1->UpdateRecord();
        QString text;
        if (decrypt)
            text = m_store->GetPassword();
        else if (const TField *field = edit->Field())
            text = field->AsString();
        auto *data = new QMimeData;
        data->setText(text);
        if (decrypt)
            data->setData(kPasswordHintType, QByteArrayLiteral("secret"));
        QGuiApplication::clipboard()->setMimeData(data);
        // What comes from the password field, decrypted or not, leaves the clipboard again.
        if (edit == DBEditPassword && pClearClipboard)
            ClipboardWiper1->arm(text, pClearClipboardSeconds);
        else
            ClipboardWiper1->disarm();
        rClicpboardShow = !decrypt;
        ShowClipboardState(rClicpboardShow);
    } catch (...) {
        QuilletApplication::HandleException();
    }
}

void TFormQuillet3::ShowClipboardState(bool show)
{
    if (!show) {
        ShowStatusMsg(kMask + ClipboardCountdownText(), kClipboardPanel);
        return;
    }
    const QString text = QGuiApplication::clipboard()->text();
    if (text.size() <= kShownChars) {
        ShowStatusMsg(text + ClipboardCountdownText(), kClipboardPanel);
        return;
    }
    qsizetype cut = kShownChars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    ShowStatusMsg(text.left(cut) + kMore + ClipboardCountdownText(), kClipboardPanel);
}

void TFormQuillet3::RecoverClipboadMsg()
{
    ShowClipboardState(rClicpboardShow);
}

void TFormQuillet3::StatusBar1DblClick()
{
    rClicpboardShow = !rClicpboardShow;
    ShowClipboardState(rClicpboardShow);
}

void TFormQuillet3::BtnIDClick()
{
    CopyFieldToClipboard(DBEditID, false);
}

void TFormQuillet3::BtnSubIDClick()
{
    CopyFieldToClipboard(DBEditSubID, false);
}

void TFormQuillet3::BtnEMailClick()
{
    CopyFieldToClipboard(DBEditEMail, false);
}

// Ctrl copies the stored cipher text instead of the password.
void TFormQuillet3::BtnPasswordClick()
{
    CopyFieldToClipboard(DBEditPassword, !rShiftState.ctrl());
}
