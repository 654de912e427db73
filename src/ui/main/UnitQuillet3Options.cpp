// The options dialog as the main window opens it, and what a saved dialog changes here.

#include "UnitQuillet3.h"

#include "UnitSetupOptions.h"

void TFormQuillet3::ActionSetupOptionsExecute()
{
    if (TFormSetupOptions::Execute(this) != mrOk)
        return;
    ActionSetBgColorExecute();
    UpdateURLButtonHint();
    ActionSaveOptionSettings->trigger();
}
