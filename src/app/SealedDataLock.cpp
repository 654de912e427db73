/*
 * Ties the sealing key's life to the rows in memory: open sets the key, then loads the rows only
 * if they were dropped, while lock saves, drops the rows and clears the key last.
 */
#include "SealedDataLock.h"

#include "DataDrop.h"
#include "DataSealing.h"
#include "DialogService.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QString>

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
    if (!m_main->DataDrop1->dropped())
        return;
    // A load error is only shown: open still returns normally, with the key already set.
    try {
        m_main->InitializeData();
    } catch (const QuilletError &e) {
        MessageDlgOnForm(m_main, e.message(), mtError, poScreenCenter);
    }
}

bool SealedDataLock::lock()
{
    // True here means only that no key is held; nothing was saved or dropped.
    if (!m_store->sealing().active())
        return true;
    m_main->DataDrop1->setDropFollows(true);
    m_main->ActionCheckpoint->trigger();
    m_main->DataDrop1->setDropFollows(false);
    if (!m_main->LastCheckpointSucceeded())
        return false;
    m_main->SealFtpPassword(*m_store);
    m_main->DataDrop1->drop();
    m_store->sealing().clear();
    return true;
}
