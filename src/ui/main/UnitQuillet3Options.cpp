// The options dialog as the main window opens it, and what a saved dialog changes here.

#include "UnitQuillet3.h"

#include "UnitSetupOptions.h"

QWidget *TFormQuillet3::HostWindow()
{
    return this;
}

QuilletSettings &TFormQuillet3::Settings()
{
    return *this;
}

void TFormQuillet3::ActionSetupOptionsExecute()
{
    if (TFormSetupOptions::Execute(this) != mrOk)
        return;
    ActionSetBgColorExecute();
    UpdateURLButtonHint();
    ActionSaveOptionSettings->trigger();
}
