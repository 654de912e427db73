// The detail page's password generator button: a generated password goes into the current entry
// exactly as a typed one would, encrypted by the field's set-text handler.

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "QuilletApplication.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitGenPass.h"

void TFormQuillet3::ActionGenPassExecute()
{
    const QString password = TFormGenPass::Execute(this);
    if (password.isEmpty())
        return;
    TClientDataSet *entries = m_store->ClientDataSet1;
    const bool editing = entries->State() == TDataSetState::dsEdit || entries->State() == TDataSetState::dsInsert;
    try {
        // What is typed into the password edit but not yet in the field would overwrite the new
        // password at the next post; it counts as the stored value here.
        if (editing)
            entries->UpdateRecord();
        if (!m_store->ClientDataSet1PASSWORD->AsString().isEmpty()
            && MessageDlg(
                   this, QStringLiteral("ﾊﾟｽﾜｰﾄﾞを置き換えますか?"), mtConfirmation, mbOK | mbCancel, poScreenCenter)
                != mrOk)
            return;
        if (!editing) {
            if (entries->IsEmpty())
                entries->Insert();
            else
                entries->Edit();
        }
        m_store->ClientDataSet1PASSWORD->SetText(password);
    } catch (...) {
        QuilletApplication::HandleException();
    }
}
