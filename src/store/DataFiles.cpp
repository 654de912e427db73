#include "DataFiles.h"

#include "FileGroupSave.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

DataFiles::DataFiles(TDataModuleQuillet3 &store, TableFiles files)
    : m_store(store)
    , m_files(std::move(files))
{
}

QString DataFiles::entryFilter()
{
    return QStringLiteral("RECID>=0");
}

void DataFiles::recover() const
{
    m_files.recover();
}

void DataFiles::clear()
{
    TClientDataSet *entries = m_store.ClientDataSet1;
    m_store.ClientDataSet2->CreateDataSet();
    entries->CreateDataSet();
    entries->SetFilter(entryFilter());
    entries->SetFiltered(true);
}

void DataFiles::load(const QString &listFile, const QString &dataFile)
{
    TClientDataSet *entries = m_store.ClientDataSet1;
    TClientDataSet *items = m_store.ClientDataSet2;
    const auto present = [](const QString &file) { return QFileInfo::exists(file) || QFileInfo(file).isSymLink(); };
    m_failedFile.clear();
    try {
        // The list items first: the entry table's first move filters them.
        m_failedFile = listFile;
        if (present(listFile))
            TableFiles::load(items, listFile, [this] { return m_store.ListTableProblem(); });
        else
            items->CreateDataSet();
        m_store.RecID2->ResetID(std::max(0, items->MaxIntegerOf(m_store.ClientDataSet2RECID).value_or(0)));
        items->SetIndexFieldNames(QStringLiteral("SEQNO"));

        m_failedFile = dataFile;
        if (present(dataFile))
            TableFiles::load(entries, dataFile, [this] { return m_store.EntryTableProblem(); });
        else
            entries->CreateDataSet();
        m_failedFile.clear();
        entries->SetIndexFieldNames(QStringLiteral("RECID"));
        entries->SetFiltered(false);
        entries->First();
        if (!entries->IsEmpty() && m_store.ClientDataSet1RECID->AsInteger() < 0)
            m_store.pWakeupPass = m_store.ClientDataSet1PASSWORD->AsString();
        else
            m_store.pWakeupPass.clear();
        entries->SetFilter(entryFilter());
        entries->SetFiltered(true);
        // Items whose entry is missing (a pair of files from different saves) must never pass to a
        // new entry: new entry identifiers start above every owner an item names.
        const qint32 lastEntry = std::max(entries->MaxIntegerOf(m_store.ClientDataSet1RECID).value_or(0),
                                          items->MaxIntegerOf(m_store.ClientDataSet2REFRECID).value_or(0));
        m_store.RecID1->ResetID(std::max(0, lastEntry));
    } catch (const QuilletError &) {
        clear();
        throw;
    }
}

void DataFiles::save(bool listChanged, bool dataChanged, const std::function<void()> &beforeEntryTable)
{
    TClientDataSet *items = m_store.ClientDataSet2;
    m_committed = false;
    FileGroupSave save = m_files.save(listChanged, dataChanged);
    try {
        m_files.recover();
        if (listChanged) {
            items->DisableControls();
            try {
                items->MergeChangeLog();
                items->SaveToFile(m_files.tempList());
            } catch (...) {
                items->EnableControls();
                throw;
            }
            items->EnableControls();
        }
        if (dataChanged)
            writeEntryTable(beforeEntryTable);
        save.commit();
    } catch (const QuilletError &) {
        m_committed = save.committed();
        if (!m_committed) {
            QFile::remove(m_files.tempList());
            QFile::remove(m_files.tempData());
        }
        throw;
    }
    m_committed = true;
}

// Writes or removes the startup-password row and writes the entry table to its temporary file.
void DataFiles::writeEntryTable(const std::function<void()> &beforeEntryTable)
{
    TClientDataSet *entries = m_store.ClientDataSet1;
    const auto filterOn = [&] {
        if (!entries->Filtered() || entries->Filter() != entryFilter()) {
            entries->SetFilter(entryFilter());
            entries->SetFiltered(true);
        }
    };
    try {
        if (beforeEntryTable)
            beforeEntryTable();

        // The startup-password row.
        entries->SetFiltered(false);
        entries->First();
        const bool hasWakeRow = !entries->IsEmpty() && m_store.ClientDataSet1RECID->AsInteger() < 0;
        if (!m_store.pWakeupPass.isEmpty()) {
            if (hasWakeRow) {
                if (m_store.ClientDataSet1PASSWORD->AsString() != m_store.pWakeupPass)
                    entries->Edit();
            } else {
                entries->Insert();
                m_store.ClientDataSet1RECID->SetAsInteger(-1);
            }
            if (entries->State() == TDataSetState::dsEdit || entries->State() == TDataSetState::dsInsert) {
                // Already cipher text: stored as it is, not through the field's set-text rule.
                m_store.ClientDataSet1PASSWORD->SetAsString(m_store.pWakeupPass);
                entries->Post();
            }
        } else if (hasWakeRow) {
            entries->Delete();
        }

        entries->MergeChangeLog();
        entries->SaveToFile(m_files.tempData());
    } catch (...) {
        if (entries->State() != TDataSetState::dsBrowse)
            entries->Cancel();
        filterOn();
        throw;
    }
    filterOn();
}
