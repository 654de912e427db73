// Opening the detail page in a window of its own: the description window for the description
// tab, the floating list window for the list tab. And what the sync dialog asks of the window.

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "TableFiles.h"
#include "UnitDescription.h"
#include "UnitListItems.h"

#include <QTabWidget>

ListItemsDock TFormQuillet3::DockForListItems() const
{
    return {m_store, DBNavigator1, PageControl1, tsListItems};
}

void TFormQuillet3::ActionOpenSubWindowExecute()
{
    // A window on top of everything would hide the sub-window it opens; the mode stays off.
    while (ActionStayOnTop->isChecked())
        ActionStayOnTop->trigger();
    if (isHidden())
        show();
    const QWidget *page = PageControl1->currentWidget();
    if (page == tsDescription) {
        TFormDescription::Execute(this, m_store, ActionCopyMode);
    } else if (page == tsListItems) {
        if (TFormListItems *list = TFormListItems::Instance())
            list->ProcessFloat();
    } else {
        MessageBeep();
    }
}

void TFormQuillet3::mnuAltWinClick(QAction *Sender)
{
    if (!Sender)
        return;
    if (Sender->objectName() == QLatin1String("mnuAltWinDescription"))
        PageControl1->setCurrentWidget(tsDescription);
    else if (Sender->objectName() == QLatin1String("mnuAltWinListItems"))
        PageControl1->setCurrentWidget(tsListItems);
    if (PageControl1->currentWidget() != tsBaseInfo)
        ActionOpenSubWindow->trigger();
}

// ---------------------------------------------------------------- ISyncHost

QWidget *TFormQuillet3::HostWindow()
{
    return this;
}

QuilletSettings &TFormQuillet3::Settings()
{
    return *this;
}

TableFiles TFormQuillet3::Files() const
{
    return TableFiles(pDatPath, pDatFile);
}

bool TFormQuillet3::SaveFirst()
{
    ActionCheckpoint->trigger();
    return LastCheckpointSucceeded();
}

void TFormQuillet3::ReloadData()
{
    InitializeData();
}

QIcon TFormQuillet3::GenPassIcon() const
{
    return ActionGenPass ? ActionGenPass->icon() : QIcon();
}
