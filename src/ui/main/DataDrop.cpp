#include "DataDrop.h"

#include "ClipboardWiper.h"
#include "DataFiles.h"
#include "DataSealing.h"
#include "EntrySearchIndex.h"
#include "TableFiles.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"
#include "UnitQuillet3Find.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

DataDrop::DataDrop(TFormQuillet3 *main)
    : QObject(main)
    , m_main(main)
{
    setObjectName(QStringLiteral("DataDrop1"));
}

void DataDrop::drop()
{
    // The tree's handlers leave the rows alone while they go.
    struct Busy
    {
        TFormQuillet3 *main;
        explicit Busy(TFormQuillet3 *m)
            : main(m)
        {
            main->SetBusyReturn(true);
        }
        ~Busy() { main->SetBusyReturn(false); }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;
    } busy(m_main);
    TDataModuleQuillet3 *store = m_main->Store();
    if (m_main->ClipboardWiper1)
        m_main->ClipboardWiper1->wipeNow();
    m_main->commitTreeRename(); // the editor goes; what it held goes with the rows
    TreeFinder *finder = m_main->Finder;
    if (finder) {
        if (finder->isActive())
            finder->closeKeeping();
        finder->edFind->clear();
    }
    DataFiles(*store, m_main->Files()).drop();
    if (finder)
        finder->index()->invalidate();
    QTreeWidget *tree = m_main->TreeView1;
    tree->clear();
    // The style keeps a copy of the last item it laid out, text and all, until it lays out another:
    // an empty one now.
    QStyleOptionViewItem blank;
    blank.initFrom(tree);
    blank.features = QStyleOptionViewItem::HasDisplay;
    tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &blank, tree);
    m_main->PanelBaseInfo->setVisible(false);
    m_main->ShowClipboardState(m_main->rClicpboardShow);
    store->SetModifyFlag(0, false);
    m_dropped = true;
}

bool DataDrop::waitsForKey(const TableFiles &files)
{
    if (m_main->Store()->sealing().active() || !DataSealing::sealedOnDisk(files))
        return false;
    drop();
    return true;
}
