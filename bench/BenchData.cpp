/*
 * Builds the rows, table files and loaded record stores the benchmarks work on, and caches them so
 * that each size is generated once. dataFor drives it: rows are made in memory, a short-lived
 * store writes them as two files in a temporary folder, and plain SQLite reads them back before
 * the result enters the cache. loadStore fills a store from such files, and loadedStore keeps
 * stores filled that way. Apart from the cipher text, row values depend only on the entry count
 * and the running numbers, so runs work on comparable data.
 */
#include "BenchData.h"

#include "BenchSqlite.h"
#include "UnitDataModuleQuillet3.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace BenchData {

namespace {

// As a user's data grows: 50 groups, the entries directly in them, three list items each.
constexpr int kGroups = 50;
constexpr int kItemsPerEntry = 3;
constexpr int kRemarksLength = 200;
constexpr int kPasswordLength = 20;

// Source of the descriptions: each entry takes a 200-character window at its own offset.
const QString kRemarksSource = QStringLiteral(
    "このサービスは毎月の利用料金を自動で引き落とします。ログインには登録したメールアドレスと"
    "パスワードが必要です。二段階認証を有効にしてあるため、スマートフォンの認証アプリで確認コードを"
    "入力してください。契約内容の変更や解約は会員ページの設定画面から手続きできます。"
    "問い合わせ窓口は平日の午前九時から午後六時まで受け付けています。");

// generateRows picks a name by a remainder of 8, so a change in the number of names needs the same
// change there.
const QString kItemNames[] = {
    QStringLiteral("パスワードを変更する"), QStringLiteral("二段階認証を設定する"),
    QStringLiteral("秘密の質問を確認する"), QStringLiteral("登録メールを更新する"),
    QStringLiteral("契約内容を見直す"),     QStringLiteral("請求書を保存する"),
    QStringLiteral("解約手続きを確認する"), QStringLiteral("ポイント残高を確認する"),
};

// The folder is made on the first call and removed with its contents when statics are destroyed at
// exit. A failed creation is not retried: the static stays invalid and later calls throw as well.
QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quillet_bench-XXXXXX"));
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    return dir;
}

// The prefix counts towards the 200 characters: for entry 12 it takes 6, which leaves 194 for the
// window.
QString remarksFor(int entryNumber)
{
    QString source = kRemarksSource;
    // An offset can fall near the end of the source, so the text is repeated until a window
    // starting there is still full. With a source of up to 200 characters the offset is at most
    // 199 and the window ends before 400.
    while (source.size() < 2 * kRemarksLength)
        source += kRemarksSource;
    const QString head = QStringLiteral("No.%1 ").arg(entryNumber);
    return head + source.mid(entryNumber % kRemarksSource.size(), kRemarksLength - head.size());
}

EntryRow groupRow(qint32 recId, const QString &title, qint32 lev, qint32 idx, qint32 absIdx)
{
    EntryRow r;
    r.recId = recId;
    r.title = title;
    r.lev = lev;
    r.idx = idx;
    r.absIdx = absIdx;
    return r;
}

// k is the entry's number over all groups, from 1, and the varying fields derive from it. Odd
// entries leave subId empty and enableSubId false, so both the null and the filled case occur in
// the file.
EntryRow entryRow(const TDataModuleQuillet3 &cipher, qint32 recId, int k, qint32 idx, qint32 absIdx)
{
    EntryRow r;
    r.recId = recId;
    r.title = QStringLiteral("エントリ %1").arg(k);
    r.typeEntry = true;
    r.loginId = QStringLiteral("user%1").arg(k);
    if (k % 2 == 0)
        r.subId = QStringLiteral("ID-%1").arg(k * 7);
    // Even a one-digit k gives 22 characters before the cut, so the plain text is 20 characters
    // long for each entry.
    r.password = cipher.pEncryptStr(QStringLiteral("Pw#%1-secret-passphrase").arg(k).left(kPasswordLength));
    r.url = QStringLiteral("https://www%1.example.com/login").arg(k % 997);
    r.email = QStringLiteral("user%1@example.jp").arg(k);
    r.stayOnTop = k % 7 == 0;
    r.defaultPage = k % 3;
    r.enableSubId = k % 2 == 0;
    r.remarks = remarksFor(k);
    r.lev = 1;
    r.idx = idx;
    r.absIdx = absIdx;
    return r;
}

// Groups and entries share one sequence: recId starts at 1 and absIdx at 0, so absIdx is recId -
// 1. Items have their own sequence from 1. loadStore relies on both having no gaps.
void generateRows(Data &d, const TDataModuleQuillet3 &cipher)
{
    qint32 recId = 0;
    qint32 absIdx = 0;
    qint32 itemId = 0;
    int entryNumber = 0;
    for (int g = 0; g < kGroups; ++g) {
        d.entries.push_back(groupRow(++recId, QStringLiteral("グループ %1").arg(g + 1), 0, g, absIdx++));
        // The remainder goes to the first groups, one entry each: 120 entries give 3 to each of
        // the first 20 groups and 2 to the other 30.
        const int inGroup = d.entryCount / kGroups + (g < d.entryCount % kGroups ? 1 : 0);
        for (int e = 0; e < inGroup; ++e) {
            ++entryNumber;
            d.entries.push_back(entryRow(cipher, ++recId, entryNumber, e, absIdx++));
            // With 10,000 entries this is entry 5,000, the last in group 25. Its recId is 5,025,
            // because 25 group rows were numbered before it.
            if (entryNumber == (d.entryCount + 1) / 2)
                d.middleEntryRecId = recId;
            for (int i = 1; i <= kItemsPerEntry; ++i) {
                ItemRow item;
                item.recId = ++itemId;
                item.refRecId = recId;
                item.seqNo = i;
                // With three items per entry, this checks the third one: entry 2 has items 4, 5
                // and 6, and only 6 is checked. stat cycles through 0 to 7.
                item.check = (itemId % 3) == 0;
                item.stat = itemId % 8;
                item.itemName = kItemNames[(entryNumber + i) % 8] + QStringLiteral("（%1）").arg(i);
                item.itemDesc = QStringLiteral("メモ %1-%2").arg(entryNumber).arg(i);
                d.items.push_back(std::move(item));
            }
        }
    }
}

// Without handlers, Insert and Post run none of the store's event code, so the rows hold what the
// setters put there. Nothing attaches the handlers again; use this on a store that is dropped
// afterwards.
void detachEvents(TClientDataSet *t)
{
    t->BeforeInsert = t->AfterInsert = t->OnNewRecord = nullptr;
    t->BeforeEdit = t->AfterEdit = nullptr;
    t->BeforePost = t->AfterPost = nullptr;
    t->BeforeCancel = t->AfterCancel = nullptr;
    t->BeforeDelete = t->AfterDelete = nullptr;
    t->BeforeScroll = t->AfterScroll = nullptr;
    t->OnCalcFields = nullptr;
}

// The record store writes the files, so they are exactly what the program writes.
void writeFiles(TDataModuleQuillet3 &s, const Data &d)
{
    TClientDataSet *t1 = s.ClientDataSet1;
    TClientDataSet *t2 = s.ClientDataSet2;
    detachEvents(t1);
    detachEvents(t2);
    t1->DisableControls();
    t2->DisableControls();
    t1->CreateDataSet();
    t2->CreateDataSet();
    for (const EntryRow &r : d.entries) {
        t1->Insert();
        s.ClientDataSet1RECID->SetAsInteger(r.recId);
        s.ClientDataSet1TITLE->SetAsString(r.title);
        s.ClientDataSet1TYPEENTRY->SetAsBoolean(r.typeEntry);
        s.ClientDataSet1LOGINID->SetAsString(r.loginId);
        s.ClientDataSet1SUBID->SetAsString(r.subId);
        s.ClientDataSet1PASSWORD->SetAsString(r.password);
        s.ClientDataSet1URL->SetAsString(r.url);
        s.ClientDataSet1EMAIL->SetAsString(r.email);
        s.ClientDataSet1STAYONTOP->SetAsBoolean(r.stayOnTop);
        s.ClientDataSet1DefaultPage->SetAsInteger(r.defaultPage);
        s.ClientDataSet1ENABLESUBID->SetAsBoolean(r.enableSubId);
        s.ClientDataSet1REMARKS->SetAsString(r.remarks);
        s.ClientDataSet1LEV->SetAsInteger(r.lev);
        s.ClientDataSet1IDX->SetAsInteger(r.idx);
        s.ClientDataSet1ABSIDX->SetAsInteger(r.absIdx);
        t1->Post();
    }
    for (const ItemRow &r : d.items) {
        t2->Insert();
        s.ClientDataSet2RECID->SetAsInteger(r.recId);
        s.ClientDataSet2REFRECID->SetAsInteger(r.refRecId);
        s.ClientDataSet2SEQNO->SetAsInteger(r.seqNo);
        s.ClientDataSet2CHECK->SetAsBoolean(r.check);
        s.ClientDataSet2STAT->SetAsInteger(r.stat);
        s.ClientDataSet2ITEMNAME->SetAsString(r.itemName);
        s.ClientDataSet2ITEMDESC->SetAsString(r.itemDesc);
        t2->Post();
    }
    t2->SaveToFile(d.listFile);
    t1->SaveToFile(d.entryFile);
}

// Qt compares a null and an empty string as equal, so text that was stored as null still matches
// its generated row.
bool sameEntry(const EntryRow &a, const EntryRow &b)
{
    return a.recId == b.recId && a.title == b.title && a.typeEntry == b.typeEntry && a.loginId == b.loginId
        && a.subId == b.subId && a.password == b.password && a.url == b.url && a.email == b.email
        && a.stayOnTop == b.stayOnTop && a.defaultPage == b.defaultPage && a.enableSubId == b.enableSubId
        && a.remarks == b.remarks && a.lev == b.lev && a.idx == b.idx && a.absIdx == b.absIdx;
}

bool sameItem(const ItemRow &a, const ItemRow &b)
{
    return a.recId == b.recId && a.refRecId == b.refRecId && a.seqNo == b.seqNo && a.check == b.check
        && a.stat == b.stat && a.itemName == b.itemName && a.itemDesc == b.itemDesc;
}

// The baseline reads what the component wrote: if they disagree, the ratios mean nothing.
void checkBaselineAgrees(const Data &d)
{
    std::vector<EntryRow> entries;
    std::vector<ItemRow> items;
    BenchSqlite::readEntries(d.entryFile, entries);
    BenchSqlite::readItems(d.listFile, items);
    // Given both ends of both ranges, std::equal also compares the lengths, so missing or extra
    // rows fail too. Rows are matched by position, which makes this a check of the file order as
    // well.
    if (!std::equal(entries.begin(), entries.end(), d.entries.begin(), d.entries.end(), sameEntry)
        || !std::equal(items.begin(), items.end(), d.items.begin(), d.items.end(), sameItem))
        throw std::runtime_error("the plain SQLite reader does not read the rows the table component wrote");
}

} // namespace

// The slot is filled last: if generating, writing or checking throws, it stays empty and the next
// call starts again. Each Data has its own allocation, so returned references stay valid while the
// cache grows.
const Data &dataFor(int entryCount)
{
    static std::map<int, std::unique_ptr<Data>> cache;
    auto &slot = cache[entryCount];
    if (!slot) {
        auto d = std::make_unique<Data>();
        d->entryCount = entryCount;
        const QDir dir(folder().path());
        d->entryFile = dir.filePath(QStringLiteral("data-%1.cds").arg(entryCount));
        d->listFile = dir.filePath(QStringLiteral("list-%1.cds").arg(entryCount));
        TDataModuleQuillet3 generator;
        generateRows(*d, generator);
        writeFiles(generator, *d);
        checkBaselineAgrees(*d);
        slot = std::move(d);
    }
    return *slot;
}

// The files of dataFor lie in the same folder, so a benchmark must not use their data-N.cds and
// list-N.cds names. Subfolders in name are not created here.
QString scratchFile(const QString &name)
{
    return QDir(folder().path()).filePath(name);
}

void loadStore(TDataModuleQuillet3 &store, const Data &data)
{
    loadStore(store, data, data.listFile, data.entryFile, nullptr);
}

// Row counts come from data and not from the files, so the files must hold the same rows as data.
// A null key selects the plain load.
void loadStore(TDataModuleQuillet3 &store, const Data &data, const QString &listFile, const QString &entryFile,
               const SealingKey *key)
{
    TClientDataSet *items = store.ClientDataSet2;
    TClientDataSet *entries = store.ClientDataSet1;
    const auto load = [key](TClientDataSet *table, const QString &file) {
        if (key)
            table->LoadFromSealedFile(file, *key);
        else
            table->LoadFromFile(file);
    };
    load(items, listFile);
    // Item numbers run from 1 without gaps, so the row count is also the highest number in use.
    store.RecID2->ResetID(static_cast<int>(data.items.size()));
    items->SetIndexFieldNames(QStringLiteral("SEQNO"));
    load(entries, entryFile);
    entries->SetIndexFieldNames(QStringLiteral("RECID"));
    entries->SetFiltered(false);
    entries->First();
    // Generated record numbers start at 1, so this filter hides no row; it is there for the cost
    // of a filtered table.
    entries->SetFilter(QStringLiteral("RECID>=0"));
    entries->SetFiltered(true);
    // Groups are rows too: 10,000 entries make 10,050 here.
    store.RecID1->ResetID(static_cast<int>(data.entries.size()));
}

// Different purposes get separate stores over the same files, so a benchmark that changes its
// store does not disturb one that uses another number.
TDataModuleQuillet3 &loadedStore(int entryCount, int purpose)
{
    static std::map<std::pair<int, int>, std::unique_ptr<TDataModuleQuillet3>> cache;
    auto &slot = cache[{ entryCount, purpose }];
    if (!slot) {
        slot = std::make_unique<TDataModuleQuillet3>();
        loadStore(*slot, dataFor(entryCount));
    }
    return *slot;
}

} // namespace BenchData
