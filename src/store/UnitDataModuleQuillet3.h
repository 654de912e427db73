#pragma once

#include "DataSealing.h"
#include "StoreHost.h"
#include "TClientDataSet.h"
#include "TDataSource.h"
#include "TableSnapshot.h"
#include "UnitEncryption.h"
#include "UnitLocalDefs.h"

#include <memory>

// The record store: the entry table (one row per tree node, plus the hidden startup-password row
// with RECID -1) and the list-item table (the check-list rows of all entries), their identifier
// counters, the rules that fire on every insert, post, delete and move, and the modified flags.
//
// The list-item table always shows the items of the entry table's current row, in SEQNO order;
// every move of the entry table posts pending edits, remembers the detail page that was showing
// and re-filters the items.
class TDataModuleQuillet3
{
public:
    TDataModuleQuillet3();
    ~TDataModuleQuillet3();
    TDataModuleQuillet3(const TDataModuleQuillet3 &) = delete;
    TDataModuleQuillet3 &operator=(const TDataModuleQuillet3 &) = delete;

    // The main window, once it exists; nullptr detaches it.
    void SetHost(IStoreHost *host) { m_host = host; }
    IStoreHost *Host() const { return m_host; }

    // Whether the data files are sealed and the key that seals them (DataSealing.h).
    DataSealing &sealing() { return m_sealing; }
    const DataSealing &sealing() const { return m_sealing; }

    // --- tables, fields, data sources
    TClientDataSet *const ClientDataSet1; // entry table
    TClientDataSet *const ClientDataSet2; // list-item table

    TField *ClientDataSet1RECID = nullptr;
    TField *ClientDataSet1TITLE = nullptr;
    TField *ClientDataSet1TYPEENTRY = nullptr;
    TField *ClientDataSet1LOGINID = nullptr;
    TField *ClientDataSet1SUBID = nullptr;
    TField *ClientDataSet1PASSWORD = nullptr;
    TField *ClientDataSet1URL = nullptr;
    TField *ClientDataSet1EMAIL = nullptr;
    TField *ClientDataSet1STAYONTOP = nullptr;
    TField *ClientDataSet1DefaultPage = nullptr;
    TField *ClientDataSet1ENABLESUBID = nullptr;
    TField *ClientDataSet1REMARKS = nullptr;
    TField *ClientDataSet1LEV = nullptr;
    TField *ClientDataSet1IDX = nullptr;
    TField *ClientDataSet1ABSIDX = nullptr;
    TField *ClientDataSet1DescExists = nullptr;

    TField *ClientDataSet2RECID = nullptr;
    TField *ClientDataSet2REFRECID = nullptr;
    TField *ClientDataSet2SEQNO = nullptr;
    TField *ClientDataSet2CHECK = nullptr;
    TField *ClientDataSet2STAT = nullptr;
    TField *ClientDataSet2ITEMNAME = nullptr;
    TField *ClientDataSet2ITEMDESC = nullptr;

    TDataSource *const DataSource1;
    TDataSource *const DataSource2;

    // --- public state
    std::unique_ptr<TIDManager> RecID1; // entry identifiers
    std::unique_ptr<TIDManager> RecID2; // list-item identifiers
    bool pDataModified1 = false;
    bool pDataModified2 = false;
    bool pNoListItems = false;
    QString pWakeupPass; // cipher text of the startup password; empty when none is set

    // --- change tracking and list order
    bool SetModifyFlag(quint16 _flg, bool _val);
    bool GetModifyFlag(quint16 _flg) const;
    void FlashData(bool _ItemListOnly);
    // The three moves post a pending list edit first (with the list handlers attached).
    void ListMove(int _DragSeq, int _DropSeq);
    bool ListMoveUp();
    bool ListMoveDown();
    void InitNewRecord(TClientDataSet *DataSet);
    void SaveListEvents();
    void RestoreListEvents();

    // --- checks of freshly loaded tables: what makes the rows unusable as they are (a missing or
    // repeated identifier, a key out of range, a missing tree position), or empty when nothing does.
    // The static forms check any table of the same definitions (NewEntryTable, NewListTable) and
    // touch nothing else: they may run on another thread.
    QString EntryTableProblem() const { return EntryTableProblem(ClientDataSet1); }
    QString ListTableProblem() const { return ListTableProblem(ClientDataSet2); }
    static QString EntryTableProblem(const TClientDataSet *table);
    static QString ListTableProblem(const TClientDataSet *table);

    // Tables of the same field definitions as the store's two, of their own: no events, no
    // controls. A load may fill them on another thread (TClientDataSet::swapRows).
    static std::unique_ptr<TClientDataSet> NewEntryTable();
    static std::unique_ptr<TClientDataSet> NewListTable();

    // --- passwords
    QString GetPassword() const;
    QString pEncryptStr(const QString &S) const;
    QString pDecryptStr(const QString &S) const;

    // --- text export (CSV in CP932): entries in tree order with their descriptions and list items;
    // XML: the entry table's data packet in tree order. Written from snapshots of the tables taken
    // here (TableSnapshot), through run when given: the tables are left as they are.
    void SaveAsTextfile(const QString &_file, const WorkRunner &run = {});
    void SaveAsXmlFile(const QString &_file, const WorkRunner &run = {});

    // --- handlers
    void DataModuleCreate();
    void DataModuleDestroy();

    void ClientDataSet1NewRecord(TClientDataSet *DataSet);
    void ClientDataSet1BeforePost(TClientDataSet *DataSet);
    void ClientDataSet1BeforeScroll(TClientDataSet *DataSet);
    void ClientDataSet1AfterScroll(TClientDataSet *DataSet);
    void ClientDataSet1BeforeDelete(TClientDataSet *DataSet);
    void ClientDataSet1CalcFields(TClientDataSet *DataSet);
    void ClientDataSet1PASSWORDGetText(TField *Sender, QString &Text, bool DisplayText);
    void ClientDataSet1PASSWORDSetText(TField *Sender, const QString &Text);

    void ClientDataSet2BeforeInsert(TClientDataSet *DataSet);
    void ClientDataSet2NewRecord(TClientDataSet *DataSet);
    void ClientDataSet2BeforePost(TClientDataSet *DataSet);
    void ClientDataSet2AfterPost(TClientDataSet *DataSet);
    void ClientDataSet2BeforeDelete(TClientDataSet *DataSet);
    void ClientDataSet2AfterScroll(TClientDataSet *DataSet);

private:
    static void defineEntryTable(TClientDataSet *table, TDataModuleQuillet3 *store);
    static void defineListTable(TClientDataSet *table, TDataModuleQuillet3 *store);
    bool listSwap(bool towardsTop);
    void postPendingItem();
    int shownPage() const { return m_host ? m_host->ActivePageIndex() : -1; }

    std::unique_ptr<TClientDataSet> m_entries;
    std::unique_ptr<TClientDataSet> m_items;
    std::unique_ptr<TDataSource> m_source1;
    std::unique_ptr<TDataSource> m_source2;
    IStoreHost *m_host = nullptr;
    DataSealing m_sealing;

    int rColorID = 0;
    int rInsPos = 0;
    bool rInserted = false;
    TClientDataSet::TDataSetNotifyEvent savBeforePost;
    TClientDataSet::TDataSetNotifyEvent savAfterPost;
    TClientDataSet::TDataSetNotifyEvent savAfterScroll;
};
