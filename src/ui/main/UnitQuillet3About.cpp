// "ﾌﾟﾛｸﾞﾗﾑ情報": the about box itself belongs to the application shell (aboutRequested); the
// window only makes room for it.

#include "UnitQuillet3.h"

void TFormQuillet3::ActionAboutExecute()
{
    // A topmost main window would cover the box.
    rStayOnTop = ActionStayOnTop->isChecked();
    while (ActionStayOnTop->isChecked())
        ActionStayOnTop->trigger();
    if (isHidden())
        show();
    emit aboutRequested();
    while (ActionStayOnTop->isChecked() != rStayOnTop)
        ActionStayOnTop->trigger();
}
