// The URL button: open the entry's site or command line through the shell, or copy the URL.
// The keys held at the last release on the URL or password button decide which:
//
//   open mode on:   no key -> open; Ctrl -> copy; any other key or button -> nothing
//   open mode off:  Ctrl -> open; otherwise -> copy
//
// After a successful open the log-in ID (pCopyAction 0) or the decrypted password (1) is copied;
// 2 ("何もしない"), and any value the options dialog could not have written, copies nothing.

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "QuilletApplication.h"
#include "Shell.h"
#include "UnitDataModuleQuillet3.h"

#include <QToolButton>

namespace {

const QString kOpenFailed = QStringLiteral("起動に失敗しました ： ");
constexpr int kCopyId = 0;
constexpr int kCopyPassword = 1;

} // namespace

void TFormQuillet3::UpdateURLButtonHint()
{
    BtnURL->setToolTip(pURLOpenMode ? QStringLiteral("ｻｲﾄを開く； Ctrl ｷｰでURLをｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ")
                                    : QStringLiteral("URLをｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ； Ctrl ｷｰでｻｲﾄを開く"));
}

void TFormQuillet3::BtnURLMouseUp(const TShiftState &Shift)
{
    rShiftState = Shift;
}

void TFormQuillet3::BtnURLClick()
{
    QString url;
    try {
        TClientDataSet *entries = m_store->ClientDataSet1;
        if (!entries->Active() || entries->IsEmpty())
            return;
        entries->UpdateRecord(); // what is typed in the URL edit is what opens
        url = m_store->ClientDataSet1URL->AsString();
    } catch (...) {
        QuilletApplication::HandleException();
        return;
    }
    if (url.isEmpty())
        return;
    bool open = false;
    if (pURLOpenMode) {
        if (rShiftState.isEmpty())
            open = true;
        else if (!rShiftState.ctrl())
            return;
    } else {
        open = rShiftState.ctrl();
    }
    if (open)
        openSite(url);
    else
        CopyFieldToClipboard(DBEditURL, false);
}

// The first word is the target, the second its one parameter; the rest of the text is ignored.
void TFormQuillet3::openSite(const QString &url)
{
    TToken token(url);
    const QString target = token.getToken();
    const QString parameters = token.getToken();
    const int result = ShellExecute(this, target, parameters);
    if (result <= 32) {
        MessageBeep();
        const QString reason = ShellErrorText(result);
        ShowStatusMsg(kOpenFailed + QString::number(result)
                + (reason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(reason)),
            2);
        return;
    }
    if (pCopyAction == kCopyId)
        CopyFieldToClipboard(DBEditID, false);
    else if (pCopyAction == kCopyPassword) // any other value copies nothing, like "何もしない"
        CopyFieldToClipboard(DBEditPassword, true);
}
