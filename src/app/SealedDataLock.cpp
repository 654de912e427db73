#include "SealedDataLock.h"

#include "DataSealing.h"
#include "DialogService.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QString>
#include <QTemporaryDir>

namespace {

// The table code keeps the last text it decoded in passing (one read of a row whose text still
// waits as bytes, as the tree's build reads every title) in a cell of its own per thread, until the
// next such read. A read of a scratch table's one harmless text replaces it, so that no title
// outlives the drop there.
void replaceTextReadInPassing()
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return;
    TDataModuleQuillet3 scratch;
    TClientDataSet *table = scratch.ClientDataSet1;
    try {
        table->CreateDataSet();
        table->Insert();
        scratch.ClientDataSet1RECID->SetAsInteger(1);
        scratch.ClientDataSet1TITLE->SetAsString(QStringLiteral("-"));
        table->Post();
        const QString file = folder.filePath(QStringLiteral("scratch.cds"));
        table->SaveToFile(file);
        table->LoadFromFile(file);
        table->FieldValueAt(0, scratch.ClientDataSet1TITLE);
    } catch (const QuilletError &) {
        // A temporary folder that cannot take the file: the cell keeps its text until the next load.
    }
}

} // namespace

SealedDataLock::SealedDataLock(TDataModuleQuillet3 *store, TFormQuillet3 *main)
    : m_store(store)
    , m_main(main)
{
}

bool SealedDataLock::sealedOnDisk() const
{
    return DataSealing::sealedOnDisk(m_main->Files());
}

bool SealedDataLock::passwordSet() const
{
    return !m_store->pWakeupPass.isEmpty() || m_store->sealing().active() || sealedOnDisk();
}

void SealedDataLock::open(const QString &password)
{
    m_store->sealing().setKey(DataSealing::open(m_main->Files(), password));
    m_main->OpenFtpPassword(*m_store);
    if (!m_main->DataDropped())
        return;
    try {
        m_main->InitializeData();
    } catch (const QuilletError &e) {
        MessageDlgOnForm(m_main, e.message(), mtError, poScreenCenter);
    }
}

bool SealedDataLock::lock()
{
    if (!m_store->sealing().active())
        return true;
    m_main->ActionCheckpoint->trigger();
    if (!m_main->LastCheckpointSucceeded())
        return false;
    m_main->SealFtpPassword(*m_store);
    m_main->DropData();
    replaceTextReadInPassing();
    m_store->sealing().clear();
    return true;
}
