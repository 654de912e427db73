/*
 * Builds the two tables, attaches the store's rules to them as event handlers, and checks, numbers
 * and reorders their rows. Control mostly comes in through the tables: a move of the entry table
 * posts pending edits, then filters the items to the entry arrived at. An insert into the item
 * table runs through its insert, new-record and post handlers, which hand the position on in
 * rInsPos and rInserted. Bulk renumbering first detaches the item handlers and puts them back
 * through withFinally. Changes are reported to SetModifyFlag, which also updates the host's status
 * panel.
 */
#include "UnitDataModuleQuillet3.h"

#include "QuilletError.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

// DescExists: an entry with a description.
bool descriptionShown(const TField &typeEntry, const TField &remarks)
{
    // Both conditions count: remarks on a row whose TYPEENTRY is false do not show, and neither
    // does an entry whose remarks are empty.
    return typeEntry.AsBoolean() && !remarks.AsString().isEmpty();
}

const QString kModifiedMark = QStringLiteral("変更");
// Put back after a renumbering walk has switched the order off. listSwap depends on it: Prior and
// Next give the neighbour on screen only while the items are sorted by this field.
const QString kSortBySeq = QStringLiteral("SEQNO");
const int kModifiedPanel = 1;

// FlashData asks this first so that a table merely being browsed is not posted: a post runs
// BeforePost, which would mark unchanged data as modified.
bool editing(const TClientDataSet *table)
{
    return table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert;
}

// Runs the clean-up step on every path out of a bulk update, also when the update raises.
template<typename Body, typename Finally>
auto withFinally(Body body, Finally finally)
{
    try {
        // A void body has no result to hold, and declaring a variable for it would not compile, so
        // the choice is made at compile time.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            finally();
        } else {
            // The result is settled before the clean-up runs, so what listSwap answers does not
            // depend on the handlers and controls being switched back on.
            auto result = body();
            finally();
            return result;
        }
    } catch (...) {
        finally();
        // Passes on the same exception, so the caller still learns why the update stopped, with
        // handlers and controls already restored.
        throw;
    }
}

TFieldDef field(const QString &name, TFieldType type, int size, bool visible, const QString &label = {}, int width = 0)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Visible = visible;
    def.DisplayLabel = label;
    def.DisplayWidth = width;
    return def;
}

// InitNewRecord passes over such a field, and its value comes from OnCalcFields. A table that has
// one therefore needs that handler set, as DataModuleCreate and NewEntryTable do.
TFieldDef calculated(const QString &name, TFieldType type, bool visible)
{
    TFieldDef def = field(name, type, 0, visible);
    def.Calculated = true;
    return def;
}

// Adds a field to a table; with a store, sets the store's member for the field too.
struct FieldAdder
{
    TClientDataSet *table;
    TDataModuleQuillet3 *store;

    // The member pointer names which field member to fill, so one list of definitions serves both
    // the store's own tables and the separate ones. With a null store the member is ignored and
    // only the table gains the field.
    void operator()(TField *TDataModuleQuillet3::*member, const TFieldDef &def) const
    {
        TField *added = table->AddField(def);
        if (store)
            store->*member = added;
    }
};

} // namespace

// The raw table and source pointers are declared before the unique_ptr members, so they are
// initialised first and then handed to their owners. The define calls must come before
// DataModuleCreate, which attaches handlers through ClientDataSet1PASSWORD, a member they set.
TDataModuleQuillet3::TDataModuleQuillet3()
    : ClientDataSet1(new TClientDataSet(QStringLiteral("ClientDataSet1")))
    , ClientDataSet2(new TClientDataSet(QStringLiteral("ClientDataSet2")))
    , DataSource1(new TDataSource)
    , DataSource2(new TDataSource)
    , m_entries(ClientDataSet1)
    , m_items(ClientDataSet2)
    , m_source1(DataSource1)
    , m_source2(DataSource2)
{
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    defineEntryTable(ClientDataSet1, this);
    defineListTable(ClientDataSet2, this);
    DataSource1->SetDataSet(ClientDataSet1);
    DataSource2->SetDataSet(ClientDataSet2);
    DataModuleCreate();
}

// After this body the members go in reverse order of declaration: the data sources before the
// tables they were set to.
TDataModuleQuillet3::~TDataModuleQuillet3()
{
    DataModuleDestroy();
}

std::unique_ptr<TClientDataSet> TDataModuleQuillet3::NewEntryTable()
{
    auto table = std::make_unique<TClientDataSet>(QStringLiteral("ClientDataSet1"));
    defineEntryTable(table.get(), nullptr);
    // The calculated field as the store's table works it out: a snapshot exports it.
    TField *shown = table->FieldByName(QStringLiteral("DescExists"));
    const TField *typeEntry = table->FieldByName(QStringLiteral("TYPEENTRY"));
    const TField *remarks = table->FieldByName(QStringLiteral("REMARKS"));
    // The handler copies pointers to this table's own fields and uses nothing of a store, so it
    // works wherever the table is used. Handing the unique_ptr on does not move the table itself,
    // so the pointers stay good.
    table->OnCalcFields = [=](TClientDataSet *) { shown->SetAsBoolean(descriptionShown(*typeEntry, *remarks)); };
    return table;
}

// The list table has no calculated field, so unlike NewEntryTable it needs no handler.
std::unique_ptr<TClientDataSet> TDataModuleQuillet3::NewListTable()
{
    auto table = std::make_unique<TClientDataSet>(QStringLiteral("ClientDataSet2"));
    defineListTable(table.get(), nullptr);
    return table;
}

// The fields of the entry table; with a store, its field members are set too.
void TDataModuleQuillet3::defineEntryTable(TClientDataSet *t, TDataModuleQuillet3 *store)
{
    using T = TFieldType;
    t->SetDisplayName(QStringLiteral("エントリ"));
    const FieldAdder add {t, store};
    using S = TDataModuleQuillet3;
    add(&S::ClientDataSet1RECID, field(QStringLiteral("RECID"), T::ftInteger, 0, false, {}, 0));
    add(&S::ClientDataSet1TITLE, field(QStringLiteral("TITLE"), T::ftString, 80, true, QStringLiteral("ﾀｲﾄﾙ"), 32));
    add(&S::ClientDataSet1TYPEENTRY, field(QStringLiteral("TYPEENTRY"), T::ftBoolean, 0, false, {}, 0));
    add(&S::ClientDataSet1LOGINID, field(QStringLiteral("LOGINID"), T::ftString, 80, true, {}, 10));
    add(&S::ClientDataSet1SUBID, field(QStringLiteral("SUBID"), T::ftString, 80, true, {}, 0));
    // The size limits the cipher text, not what the user types: ClientDataSet1PASSWORDSetText
    // halves it to find how many plain bytes fit.
    add(&S::ClientDataSet1PASSWORD, field(QStringLiteral("PASSWORD"), T::ftString, 80, true, {}, 0));
    add(&S::ClientDataSet1URL, field(QStringLiteral("URL"), T::ftString, 160, true, {}, 0));
    add(&S::ClientDataSet1EMAIL, field(QStringLiteral("EMAIL"), T::ftString, 160, true, {}, 0));
    add(&S::ClientDataSet1STAYONTOP, field(QStringLiteral("STAYONTOP"), T::ftBoolean, 0, true, {}, 0));
    add(&S::ClientDataSet1DefaultPage, field(QStringLiteral("DefaultPage"), T::ftInteger, 0, false, {}, 0));
    add(&S::ClientDataSet1ENABLESUBID, field(QStringLiteral("ENABLESUBID"), T::ftBoolean, 0, false, {}, 0));
    add(&S::ClientDataSet1REMARKS, field(QStringLiteral("REMARKS"), T::ftMemo, 0, false, {}, 0));
    add(&S::ClientDataSet1LEV, field(QStringLiteral("LEV"), T::ftInteger, 0, true, {}, 0));
    add(&S::ClientDataSet1IDX, field(QStringLiteral("IDX"), T::ftInteger, 0, true, {}, 0));
    add(&S::ClientDataSet1ABSIDX, field(QStringLiteral("ABSIDX"), T::ftInteger, 0, true, {}, 0));
    add(&S::ClientDataSet1DescExists, calculated(QStringLiteral("DescExists"), T::ftBoolean, true));
    t->AddHashIndex(QStringLiteral("RECID"));
}

// The fields of the list-item table; with a store, its field members are set too.
void TDataModuleQuillet3::defineListTable(TClientDataSet *t, TDataModuleQuillet3 *store)
{
    using T = TFieldType;
    t->SetDisplayName(QStringLiteral("リスト項目"));
    const FieldAdder add {t, store};
    using S = TDataModuleQuillet3;
    add(&S::ClientDataSet2RECID, field(QStringLiteral("RECID"), T::ftInteger, 0, false, {}, 0));
    add(&S::ClientDataSet2REFRECID, field(QStringLiteral("REFRECID"), T::ftInteger, 0, false, {}, 0));
    add(&S::ClientDataSet2SEQNO, field(QStringLiteral("SEQNO"), T::ftInteger, 0, false, {}, 0));
    add(&S::ClientDataSet2CHECK, field(QStringLiteral("CHECK"), T::ftBoolean, 0, true, {}, 0));
    add(&S::ClientDataSet2STAT, field(QStringLiteral("STAT"), T::ftInteger, 0, false, {}, 1));
    add(&S::ClientDataSet2ITEMNAME, field(QStringLiteral("ITEMNAME"), T::ftString, 80, false, {}, 20));
    add(&S::ClientDataSet2ITEMDESC, field(QStringLiteral("ITEMDESC"), T::ftMemo, 0, false, {}, 0));
    // These are the two fields rows are looked up by: listSwap finds an item again by RECID, while
    // the entry handlers filter and delete items by REFRECID.
    t->AddHashIndex(QStringLiteral("RECID"));
    t->AddHashIndex(QStringLiteral("REFRECID"));
}

// Starts with fresh identifier counters, clear flags and no startup password, then connects the
// handlers. The lambdas hold this, which stays valid because the store can be neither copied nor
// assigned.
void TDataModuleQuillet3::DataModuleCreate()
{
    RecID1 = std::make_unique<TIDManager>();
    RecID2 = std::make_unique<TIDManager>();
    pDataModified1 = false;
    pDataModified2 = false;
    pWakeupPass.clear();

    ClientDataSet1->OnNewRecord = [this](TClientDataSet *d) { ClientDataSet1NewRecord(d); };
    ClientDataSet1->BeforePost = [this](TClientDataSet *d) { ClientDataSet1BeforePost(d); };
    ClientDataSet1->BeforeScroll = [this](TClientDataSet *d) { ClientDataSet1BeforeScroll(d); };
    ClientDataSet1->AfterScroll = [this](TClientDataSet *d) { ClientDataSet1AfterScroll(d); };
    ClientDataSet1->BeforeDelete = [this](TClientDataSet *d) { ClientDataSet1BeforeDelete(d); };
    ClientDataSet1->OnCalcFields = [this](TClientDataSet *d) { ClientDataSet1CalcFields(d); };
    ClientDataSet1PASSWORD->OnGetText = [this](TField *f, QString &text, bool display) {
        ClientDataSet1PASSWORDGetText(f, text, display);
    };
    ClientDataSet1PASSWORD->OnSetText = [this](TField *f, const QString &text) { ClientDataSet1PASSWORDSetText(f, text); };

    ClientDataSet2->BeforeInsert = [this](TClientDataSet *d) { ClientDataSet2BeforeInsert(d); };
    ClientDataSet2->OnNewRecord = [this](TClientDataSet *d) { ClientDataSet2NewRecord(d); };
    ClientDataSet2->BeforePost = [this](TClientDataSet *d) { ClientDataSet2BeforePost(d); };
    ClientDataSet2->AfterPost = [this](TClientDataSet *d) { ClientDataSet2AfterPost(d); };
    ClientDataSet2->BeforeDelete = [this](TClientDataSet *d) { ClientDataSet2BeforeDelete(d); };
    ClientDataSet2->AfterScroll = [this](TClientDataSet *d) { ClientDataSet2AfterScroll(d); };
}

// No list item may be inserted after this, since ClientDataSet2BeforePost takes the new identifier
// from RecID2.
void TDataModuleQuillet3::DataModuleDestroy()
{
    RecID1.reset();
    RecID2.reset();
}

// ---------------------------------------------------------------- change tracking

bool TDataModuleQuillet3::SetModifyFlag(quint16 _flg, bool _val)
{
    if (_flg == 1) {
        pDataModified1 = _val;
    } else if (_flg == 2) {
        pDataModified2 = _val;
    } else {
        pDataModified1 = _val;
        pDataModified2 = _val;
    }
    // The answer and the status mark cover both tables, not just the one named: clearing flag 1
    // while flag 2 is set still returns true and leaves the mark showing.
    const bool modified = pDataModified1 || pDataModified2;
    if (m_host)
        m_host->ShowStatusMsg(modified ? kModifiedMark : QString(), kModifiedPanel);
    return modified;
}

bool TDataModuleQuillet3::GetModifyFlag(quint16 _flg) const
{
    if (_flg == 1)
        return pDataModified1;
    if (_flg == 2)
        return pDataModified2;
    return pDataModified1 || pDataModified2;
}

// Posts only what is being edited or inserted, the items before the entry. With _ItemListOnly true
// a pending entry edit stays open.
void TDataModuleQuillet3::FlashData(bool _ItemListOnly)
{
    if (ClientDataSet2->Active() && editing(ClientDataSet2))
        ClientDataSet2->Post();
    if (!_ItemListOnly && ClientDataSet1->Active() && editing(ClientDataSet1))
        ClientDataSet1->Post();
}

// Gives integers 0 and booleans false so that a new row has no nulls there. Text and memo fields
// are left alone, so a new entry's PASSWORD is not encrypted from an empty string.
void TDataModuleQuillet3::InitNewRecord(TClientDataSet *DataSet)
{
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *field = DataSet->Field(i);
        if (field->Calculated())
            continue;
        if (field->DataType() == TFieldType::ftInteger)
            field->SetAsInteger(0);
        else if (field->DataType() == TFieldType::ftBoolean)
            field->SetAsBoolean(false);
    }
}

// Calls must pair with RestoreListEvents and must not nest: a second save before the restore would
// overwrite the saved handlers with the empty ones set here.
void TDataModuleQuillet3::SaveListEvents()
{
    savBeforePost = std::move(ClientDataSet2->BeforePost);
    savAfterPost = std::move(ClientDataSet2->AfterPost);
    savAfterScroll = std::move(ClientDataSet2->AfterScroll);
    // A moved-from std::function is left in an unspecified state, so the handlers are emptied
    // explicitly.
    ClientDataSet2->BeforePost = nullptr;
    ClientDataSet2->AfterPost = nullptr;
    ClientDataSet2->AfterScroll = nullptr;
}

void TDataModuleQuillet3::RestoreListEvents()
{
    ClientDataSet2->BeforePost = savBeforePost;
    ClientDataSet2->AfterPost = savAfterPost;
    ClientDataSet2->AfterScroll = savAfterScroll;
}

// ---------------------------------------------------------------- list order

void TDataModuleQuillet3::ListMove(int _DragSeq, int _DropSeq)
{
    TClientDataSet *t = ClientDataSet2;
    postPendingItem();
    SaveListEvents();
    t->DisableControls();
    withFinally(
        [&] {
            // The walk runs without the SEQNO order. With it on, a row posted under a new number
            // could change place during the walk and be met twice or passed over.
            t->SetIndexFieldNames(QString());
            t->First();
            while (!t->Eof()) {
                const int seq = ClientDataSet2SEQNO->AsInteger();
                int moved = seq;
                // Dragging 5 to 2 turns 5 into 2 and 2, 3, 4 into 3, 4, 5. Dragging 2 to 5 turns 2
                // into 5 and 3, 4, 5 into 2, 3, 4. Equal numbers change nothing, and rows outside
                // the range are not touched.
                if (_DropSeq < _DragSeq) {
                    if (seq == _DragSeq)
                        moved = _DropSeq;
                    else if (_DropSeq <= seq && seq < _DragSeq)
                        moved = seq + 1;
                } else if (_DragSeq < _DropSeq) {
                    if (seq == _DragSeq)
                        moved = _DropSeq;
                    else if (_DragSeq < seq && seq <= _DropSeq)
                        moved = seq - 1;
                }
                if (moved != seq) {
                    t->Edit();
                    ClientDataSet2SEQNO->SetAsInteger(moved);
                    t->Post();
                }
                t->Next();
            }
        },
        [&] {
            t->SetIndexFieldNames(kSortBySeq);
            // With AfterScroll detached, rInsPos still holds the number that was current before
            // the walk, so the cursor returns to that position in the list, whichever item now
            // holds it.
            t->Locate(QStringLiteral("SEQNO"), rInsPos);
            t->EnableControls();
            RestoreListEvents();
            SetModifyFlag(2, true);
        });
}

// Swaps the current item with its neighbour; false when there is none in that direction.
// An item being inserted or edited is posted with the handlers attached before its neighbours are
// renumbered: posted by a move with them detached, a new item would get no identifier and a SEQNO
// that another item has. An untouched new item is dropped, as any move drops it.
void TDataModuleQuillet3::postPendingItem()
{
    if (ClientDataSet2->Active())
        ClientDataSet2->CheckBrowseMode();
}

bool TDataModuleQuillet3::listSwap(bool towardsTop)
{
    TClientDataSet *t = ClientDataSet2;
    postPendingItem();
    SaveListEvents();
    t->DisableControls();
    return withFinally(
        [&] {
            if (t->IsEmpty())
                return false;
            // The item is remembered by RECID because SEQNO is ambiguous halfway through. If it
            // has number 3 and the neighbour 2, the neighbour becomes 3 first, so both hold 3
            // until this item is found again and given 2.
            const int a = ClientDataSet2RECID->AsInteger();
            const int b = ClientDataSet2SEQNO->AsInteger();
            if (towardsTop) {
                t->Prior();
                if (t->Bof())
                    return false;
            } else {
                t->Next();
                if (t->Eof())
                    return false;
            }
            // The neighbour's real number is read instead of adding or subtracting one, since
            // deletions can leave gaps between numbers.
            const int c = ClientDataSet2SEQNO->AsInteger();
            t->Edit();
            ClientDataSet2SEQNO->SetAsInteger(b);
            t->Post();
            t->Locate(QStringLiteral("RECID"), a);
            t->Edit();
            ClientDataSet2SEQNO->SetAsInteger(c);
            t->Post();
            SetModifyFlag(2, true);
            return true;
        },
        [&] {
            t->EnableControls();
            RestoreListEvents();
        });
}

bool TDataModuleQuillet3::ListMoveUp()
{
    return listSwap(true);
}

bool TDataModuleQuillet3::ListMoveDown()
{
    return listSwap(false);
}

// ---------------------------------------------------------------- checks after loading

namespace {

// The values of the key field that more than one row holds. Sorting a copy of the keys is one
// pass over the rows and no allocation per row.
QSet<qint32> repeatedKeys(const TClientDataSet *table, const TField *key)
{
    std::vector<qint32> keys;
    keys.reserve(static_cast<size_t>(table->StoredRowCount()));
    for (int row = 0; row < table->StoredRowCount(); ++row) {
        if (const std::optional<qint32> id = table->StoredInteger(row, key))
            keys.push_back(*id);
    }
    if (!std::is_sorted(keys.begin(), keys.end())) // a saved table is mostly in key order
        std::sort(keys.begin(), keys.end());
    QSet<qint32> repeated;
    // In 3, 5, 5, 5, 8, 8 the first 5 is found and added, upper_bound jumps past the remaining 5s,
    // and the next search finds 8. The jump relies on the keys being sorted; an empty list ends
    // the loop at once.
    for (auto it = std::adjacent_find(keys.begin(), keys.end()); it != keys.end();
         it = std::adjacent_find(std::upper_bound(it, keys.end(), *it), keys.end()))
        repeated.insert(*it);
    return repeated;
}

// Every stored row of the table, filtered or not, in storage order; the visit stops when it
// returns a problem. The cursor does not move.
QString findProblem(const TClientDataSet *table, const std::function<QString(int row)> &visit)
{
    QString problem;
    for (int row = 0; row < table->StoredRowCount() && problem.isEmpty(); ++row) {
        if (table->StoredRowAlive(row))
            problem = visit(row);
    }
    return problem;
}

} // namespace

QString TDataModuleQuillet3::EntryTableProblem(const TClientDataSet *t)
{
    const TField *ClientDataSet1RECID = t->FieldByName(QStringLiteral("RECID"));
    const TField *ClientDataSet1LEV = t->FieldByName(QStringLiteral("LEV"));
    const TField *ClientDataSet1ABSIDX = t->FieldByName(QStringLiteral("ABSIDX"));
    const QSet<qint32> repeated = repeatedKeys(t, ClientDataSet1RECID);
    QSet<qint32> seen; // of the repeated keys only
    bool wakeRow = false;
    return findProblem(t, [&](int row) -> QString {
        const std::optional<qint32> id = t->StoredInteger(row, ClientDataSet1RECID);
        if (!id)
            return QStringLiteral("識別番号のない行があります");
        const qint32 recid = *id;
        if (recid < -1)
            return QStringLiteral("識別番号 %1 は使えない値です").arg(recid);
        // Tested before wakeRow is set below, so the first row with -1 passes and a second is
        // refused.
        if (recid == -1 && wakeRow)
            return QStringLiteral("起動パスワードの行が二つ以上あります");
        wakeRow = wakeRow || recid == -1;
        if (recid >= 0 && repeated.contains(recid)) {
            if (seen.contains(recid))
                return QStringLiteral("識別番号 %1 が重複しています").arg(recid);
            seen.insert(recid);
        }
        // The startup-password row is not part of the tree, so it needs neither LEV nor ABSIDX.
        // For the others LEV must be 0 or more, while ABSIDX need only be present.
        if (recid < 0)
            return QString();
        const std::optional<qint32> lev = t->StoredInteger(row, ClientDataSet1LEV);
        if (!lev || *lev < 0)
            return QStringLiteral("識別番号 %1 の行にツリーの階層がありません").arg(recid);
        if (!t->StoredInteger(row, ClientDataSet1ABSIDX))
            return QStringLiteral("識別番号 %1 の行にツリーの位置がありません").arg(recid);
        return QString();
    });
}

QString TDataModuleQuillet3::ListTableProblem(const TClientDataSet *t)
{
    const TField *ClientDataSet2RECID = t->FieldByName(QStringLiteral("RECID"));
    const TField *ClientDataSet2REFRECID = t->FieldByName(QStringLiteral("REFRECID"));
    const TField *ClientDataSet2SEQNO = t->FieldByName(QStringLiteral("SEQNO"));
    const QSet<qint32> repeated = repeatedKeys(t, ClientDataSet2RECID);
    QSet<qint32> seen; // of the repeated keys only
    return findProblem(t, [&](int row) -> QString {
        const std::optional<qint32> id = t->StoredInteger(row, ClientDataSet2RECID);
        if (!id)
            return QStringLiteral("識別番号のない項目があります");
        const qint32 recid = *id;
        // Unlike the entry table, no negative number has a meaning here, so -1 is refused too.
        if (recid < 0)
            return QStringLiteral("項目の識別番号 %1 は使えない値です").arg(recid);
        if (repeated.contains(recid)) {
            if (seen.contains(recid))
                return QStringLiteral("項目の識別番号 %1 が重複しています").arg(recid);
            seen.insert(recid);
        }
        if (!t->StoredInteger(row, ClientDataSet2REFRECID))
            return QStringLiteral("識別番号 %1 の項目に持ち主の記録がありません").arg(recid);
        if (!t->StoredInteger(row, ClientDataSet2SEQNO))
            return QStringLiteral("識別番号 %1 の項目に並び順がありません").arg(recid);
        return QString();
    });
}

// ---------------------------------------------------------------- passwords

QString TDataModuleQuillet3::pEncryptStr(const QString &S) const
{
    // Encrypting and decrypting must use the same key: a change to only one of the two would make
    // stored PASSWORD values unreadable.
    return EncryptStr(S, EncryptInitialKey);
}

QString TDataModuleQuillet3::pDecryptStr(const QString &S) const
{
    return DecryptStr(S, EncryptInitialKey);
}

QString TDataModuleQuillet3::GetPassword() const
{
    if (ClientDataSet1PASSWORD->IsNull())
        return {};
    return pDecryptStr(ClientDataSet1PASSWORD->AsString());
}

void TDataModuleQuillet3::ClientDataSet1PASSWORDGetText(TField *Sender, QString &Text, bool)
{
    // The row shown may be another than the current one (a grid), so decrypt the sender's value.
    Text = Sender->IsNull() ? QString() : pDecryptStr(Sender->AsString());
}

void TDataModuleQuillet3::ClientDataSet1PASSWORDSetText(TField *Sender, const QString &Text)
{
    // An empty password is stored as null, which GetPassword and the display handler turn back
    // into an empty text without decrypting.
    if (Text.isEmpty()) {
        Sender->Clear();
        return;
    }
    // The cipher text takes two characters per UTF-8 byte. Cut the plain text at a whole
    // character that fits, rather than letting the capacity cut a character's bytes in half.
    const int maxBytes = Sender->Size() / 2;
    QString plain = Text;
    // With a size of 80, 40 bytes fit. Fourteen kana of three bytes each make 42, so one is cut
    // and 39 remain. A character outside the basic plane is two QChars: once its low half is gone,
    // the lone high half must go as well.
    while (plain.toUtf8().size() > maxBytes) {
        plain.chop(1);
        if (!plain.isEmpty() && plain.back().isHighSurrogate())
            plain.chop(1);
    }
    Sender->SetAsString(pEncryptStr(plain));
}

// ---------------------------------------------------------------- entry table

void TDataModuleQuillet3::ClientDataSet1NewRecord(TClientDataSet *DataSet)
{
    InitNewRecord(DataSet);
}

void TDataModuleQuillet3::ClientDataSet1BeforePost(TClientDataSet *)
{
    // Without a host the page is -1 and DefaultPage keeps its value. The row is still in edit
    // here, so the page is saved by the post already under way.
    const int page = shownPage();
    if (page >= 0 && ClientDataSet1DefaultPage->AsInteger() != page)
        ClientDataSet1DefaultPage->SetAsInteger(page);
    SetModifyFlag(1, true);
}

void TDataModuleQuillet3::ClientDataSet1BeforeScroll(TClientDataSet *DataSet)
{
    if (!DataSet->Eof() && !DataSet->IsEmpty()) {
        const int page = shownPage();
        // Opens an edit merely to have the page remembered: FlashData then posts it and BeforePost
        // writes the page. Leaving an entry with DefaultPage 0 while page 2 shows thus stores 2
        // and marks the entries modified. A row already being edited needs no second Edit.
        if (page >= 0 && ClientDataSet1DefaultPage->AsInteger() != page && !editing(DataSet))
            DataSet->Edit();
    }
    FlashData(false);
}

void TDataModuleQuillet3::ClientDataSet1AfterScroll(TClientDataSet *DataSet)
{
    // For an entry with RECID 12 the filter becomes REFRECID=12. Past the end it becomes
    // REFRECID=-1, so the previous entry's items do not stay in view. The host is told last, when
    // the items and pNoListItems already match the new row.
    const int owner = DataSet->Eof() ? -1 : ClientDataSet1RECID->AsInteger();
    ClientDataSet2->SetFilter(QStringLiteral("REFRECID=") + QString::number(owner));
    ClientDataSet2->SetFiltered(true);
    pNoListItems = ClientDataSet2->IsEmpty();
    if (m_host)
        m_host->ShowDefaultPage();
}

void TDataModuleQuillet3::ClientDataSet1BeforeDelete(TClientDataSet *)
{
    // A pending item edit is dropped, not posted, since the entry's items are about to be deleted
    // anyway.
    if (editing(ClientDataSet2))
        ClientDataSet2->Cancel();
    const int owner = ClientDataSet1RECID->AsInteger();
    // Each pass deletes the item it found, so the loop ends when Locate finds no more. The item
    // flag is set only if there was an item, the entry flag in any case.
    while (ClientDataSet2->Locate(QStringLiteral("REFRECID"), owner)) {
        ClientDataSet2->Delete();
        SetModifyFlag(2, true);
    }
    SetModifyFlag(1, true);
}

void TDataModuleQuillet3::ClientDataSet1CalcFields(TClientDataSet *)
{
    ClientDataSet1DescExists->SetAsBoolean(descriptionShown(*ClientDataSet1TYPEENTRY, *ClientDataSet1REMARKS));
}

// ---------------------------------------------------------------- list-item table

void TDataModuleQuillet3::ClientDataSet2AfterScroll(TClientDataSet *)
{
    rColorID = ClientDataSet2STAT->AsInteger();
    rInsPos = ClientDataSet2SEQNO->AsInteger();
}

void TDataModuleQuillet3::ClientDataSet2BeforeInsert(TClientDataSet *DataSet)
{
    // The items behind a new one move down by one (a file may hold any order number): there must
    // be room for that below the largest number.
    for (int i = 0; i < DataSet->RecordCount(); ++i) {
        // AfterPost writes seq + 1, which a row holding 2147483647 could not take. Raising here,
        // before rInsPos changes, leaves the remembered position as it was.
        if (DataSet->FieldValueAt(i, ClientDataSet2SEQNO).toInt() == std::numeric_limits<qint32>::max())
            throw QuilletError(QStringLiteral("リスト項目の並び順が上限に達したため、これ以上追加できません。"));
    }
    // At the end of the list the new item goes behind the last: if that has number 4, it gets 5
    // and nothing needs shifting. Elsewhere it takes the current item's number and pushes that
    // item down.
    if (DataSet->Eof())
        rInsPos = rInsPos + 1;
}

void TDataModuleQuillet3::ClientDataSet2NewRecord(TClientDataSet *DataSet)
{
    // Must come first: it sets all the integers to 0 and would wipe out the owner, colour and
    // position set below.
    InitNewRecord(DataSet);
    ClientDataSet2REFRECID->SetAsInteger(ClientDataSet1RECID->AsInteger());
    ClientDataSet2STAT->SetAsInteger(rColorID);
    ClientDataSet2SEQNO->SetAsInteger(rInsPos);
}

void TDataModuleQuillet3::ClientDataSet2BeforePost(TClientDataSet *DataSet)
{
    // Kept for AfterPost, when the table is no longer in its insert state. The identifier is drawn
    // only now, so an insert that is cancelled uses none up.
    rInserted = DataSet->State() == TDataSetState::dsInsert;
    if (rInserted)
        ClientDataSet2RECID->SetAsInteger(RecID2->GetNextID());
    SetModifyFlag(2, true);
}

void TDataModuleQuillet3::ClientDataSet2AfterPost(TClientDataSet *DataSet)
{
    if (!rInserted)
        return;
    // Make room for the new item: every later item of the entry moves down by one.
    DataSet->DisableControls();
    // The posts and moves below would otherwise run the item handlers: BeforePost would reset
    // rInserted, AfterPost would start another renumbering, and AfterScroll would change rInsPos,
    // which the walk compares against.
    SaveListEvents();
    withFinally(
        [&] {
            DataSet->SetIndexFieldNames(QString());
            DataSet->First();
            while (!DataSet->Eof()) {
                const int seq = ClientDataSet2SEQNO->AsInteger();
                // The new item shares its number with the one it displaced, so the identifier just
                // issued tells them apart. Inserting at 2 into 1, 2, 3 leaves the new item at 2
                // and moves the old 2 and 3 to 3 and 4.
                const bool isNew = seq == rInsPos && ClientDataSet2RECID->AsInteger() == RecID2->GetCurrID();
                if (seq >= rInsPos && !isNew) {
                    DataSet->Edit();
                    ClientDataSet2SEQNO->SetAsInteger(seq + 1);
                    DataSet->Post();
                }
                DataSet->Next();
            }
        },
        [&] {
            DataSet->SetIndexFieldNames(kSortBySeq);
            // After the shift only the new item still has this number, so the cursor lands on it.
            DataSet->Locate(QStringLiteral("SEQNO"), rInsPos);
            RestoreListEvents();
            DataSet->EnableControls();
        });
}

// The remaining items keep their numbers, so deleting 3 from 2, 3, 4 leaves 2 and 4. The order
// depends only on which number is larger, so a gap does not disturb it.
void TDataModuleQuillet3::ClientDataSet2BeforeDelete(TClientDataSet *)
{
    SetModifyFlag(2, true);
}
