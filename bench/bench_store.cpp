// The record store's tables against plain SQLite on the same rows. Each case runs for 10,000 and
// 100,000 entries (five list items each); compare cases by ratio within one run, not by absolute
// time (scripts/bench-ratios.py).

#include "BenchData.h"
#include "BenchSqlite.h"
#include "UnitDataModuleQuillet3.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace BenchData;

namespace {

const QString kSaveEntries = QStringLiteral("save-data.cds");
const QString kSaveItems = QStringLiteral("save-list.cds");

void BM_TableSave(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    TDataModuleQuillet3 &store = loadedStore(n);
    const QString entryFile = scratchFile(kSaveEntries);
    const QString listFile = scratchFile(kSaveItems);
    for (auto _ : state) {
        store.ClientDataSet2->SaveToFile(listFile);
        store.ClientDataSet1->SaveToFile(entryFile);
    }
}

void BM_SqliteWriteBaseline(benchmark::State &state)
{
    const Data &data = dataFor(static_cast<int>(state.range(0)));
    const QString entryFile = scratchFile(kSaveEntries);
    const QString listFile = scratchFile(kSaveItems);
    for (auto _ : state) {
        BenchSqlite::writeItems(listFile, data.items);
        BenchSqlite::writeEntries(entryFile, data.entries);
    }
}

void BM_TableLoad(benchmark::State &state)
{
    const Data &data = dataFor(static_cast<int>(state.range(0)));
    std::unique_ptr<TDataModuleQuillet3> store;
    // One untimed load first: the memory it takes stays with the process (main.cpp), so the single
    // timed pass at 100,000 entries measures loading rather than the first touch of fresh pages.
    {
        TDataModuleQuillet3 scratch;
        loadStore(scratch, data);
    }
    for (auto _ : state) {
        // Making an empty store and freeing a full one are not part of loading.
        state.PauseTiming();
        store.reset();
        store = std::make_unique<TDataModuleQuillet3>();
        state.ResumeTiming();
        loadStore(*store, data);
    }
}

void BM_SqliteReadBaseline(benchmark::State &state)
{
    const Data &data = dataFor(static_cast<int>(state.range(0)));
    std::vector<EntryRow> entries;
    std::vector<ItemRow> items;
    // One untimed read first, as for BM_TableLoad.
    BenchSqlite::readItems(data.listFile, items);
    BenchSqlite::readEntries(data.entryFile, entries);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<EntryRow>().swap(entries);
        std::vector<ItemRow>().swap(items);
        state.ResumeTiming();
        BenchSqlite::readItems(data.listFile, items);
        BenchSqlite::readEntries(data.entryFile, entries);
        benchmark::DoNotOptimize(entries.data());
        benchmark::DoNotOptimize(items.data());
    }
}

// Every move of the entry table re-filters the list items to the new entry (the store's
// scroll handlers), then every item of that entry is read.
void BM_VisitEveryEntry(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    TDataModuleQuillet3 &store = loadedStore(n);
    TClientDataSet *entries = store.ClientDataSet1;
    TClientDataSet *items = store.ClientDataSet2;
    for (auto _ : state) {
        qint64 visited = 0;
        for (entries->First(); !entries->Eof(); entries->Next()) {
            for (items->First(); !items->Eof(); items->Next()) {
                benchmark::DoNotOptimize(store.ClientDataSet2ITEMNAME->AsString());
                benchmark::DoNotOptimize(store.ClientDataSet2CHECK->AsBoolean());
                ++visited;
            }
        }
        if (visited != static_cast<qint64>(dataFor(n).items.size())) {
            state.SkipWithError("not every list item was visited");
            break;
        }
    }
}

// One entry's item list grows by one item per iteration; the iteration count is fixed so that
// both sizes do the same work on that entry and differ only in the size of the tables around it.
void BM_ListInsertMiddle(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    TDataModuleQuillet3 &store = loadedStore(n, 1);
    const qint32 owner = dataFor(n).middleEntryRecId;
    TClientDataSet *entries = store.ClientDataSet1;
    TClientDataSet *items = store.ClientDataSet2;
    const QString name = QStringLiteral("追加した項目");
    entries->Locate(QStringLiteral("RECID"), owner);
    const int before = items->RecordCount();
    for (auto _ : state) {
        if (!entries->Locate(QStringLiteral("RECID"), owner)) {
            state.SkipWithError("the entry is missing");
            break;
        }
        items->First();
        items->Next();
        items->Next();
        items->Insert();
        store.ClientDataSet2ITEMNAME->SetAsString(name);
        items->Post();
    }
    entries->Locate(QStringLiteral("RECID"), owner);
    if (items->RecordCount() != before + static_cast<int>(state.iterations()))
        state.SkipWithError("the entry does not hold every inserted item");
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_TableSave)->Apply(sizes)->Repetitions(3);
BENCHMARK(BM_SqliteWriteBaseline)->Apply(sizes);
BENCHMARK(BM_TableLoad)->Apply(sizes);
BENCHMARK(BM_SqliteReadBaseline)->Apply(sizes)->Repetitions(3);
BENCHMARK(BM_VisitEveryEntry)->Apply(sizes);
BENCHMARK(BM_ListInsertMiddle)->Apply(sizes)->Iterations(1000);
