// Sealed table files against plain ones: the images of both table files (10,000 and 100,000
// entries, five list items each) sealed and written, and read and opened, beside the same images
// written and read plainly, each file through ReplacingFileWriter (flushed, renamed, folder
// flushed) as every save is. BM_SealedTableSave and BM_SealedTableLoad are the store's two tables
// saved and loaded sealed, set against the plain BM_TableSave and BM_TableLoad (bench_store.cpp);
// BM_SealedChangesSave the save of one changed row into the current sealed file, beside the same
// plain (BM_ChangesSave). The key is derived once, outside the timed loops, as a running program
// does; the derivation is timed on its own (BM_SealedKeyDerivation).

#include "BenchData.h"
#include "ReplacingFileWriter.h"
#include "SealedFile.h"
#include "SqliteImage.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <map>
#include <memory>

using namespace BenchData;

namespace {

const QString kPassword = QStringLiteral("bench password");

// The two table files' images, taken from the databases as a sealed save would take them.
struct Images
{
    std::array<QByteArray, 2> bytes;
    qint64 size() const { return bytes[0].size() + bytes[1].size(); }
};

QByteArray imageOfFile(const QString &fileName)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QByteArray image = SqliteImage::imageOf(db);
    sqlite3_close_v2(db);
    return image;
}

const Images &imagesFor(int entryCount)
{
    static std::map<int, Images> cache;
    auto it = cache.find(entryCount);
    if (it == cache.end()) {
        const Data &data = dataFor(entryCount);
        it = cache.emplace(entryCount, Images {{imageOfFile(data.entryFile), imageOfFile(data.listFile)}}).first;
    }
    return it->second;
}

const SealingKey &benchKey()
{
    static const SealingKey key = SealingKey::generate(kPassword);
    return key;
}

void writeFile(const QString &fileName, const QByteArray &bytes)
{
    ReplacingFileWriter file(fileName);
    file.write(bytes);
    file.commit();
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

std::array<QString, 2> files(const char *kind)
{
    return {scratchFile(QStringLiteral("%1-data.cds").arg(QLatin1String(kind))),
        scratchFile(QStringLiteral("%1-list.cds").arg(QLatin1String(kind)))};
}

void BM_PlainImageSave(benchmark::State &state)
{
    const Images &images = imagesFor(static_cast<int>(state.range(0)));
    const auto target = files("plain");
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i)
            writeFile(target[i], images.bytes[i]);
    }
    state.SetBytesProcessed(state.iterations() * images.size());
}

void BM_SealedImageSave(benchmark::State &state)
{
    const Images &images = imagesFor(static_cast<int>(state.range(0)));
    const SealingKey &key = benchKey();
    const auto target = files("sealed");
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i)
            writeFile(target[i], SealedFile::seal(images.bytes[i], key));
    }
    state.SetBytesProcessed(state.iterations() * images.size());
}

void BM_PlainImageOpen(benchmark::State &state)
{
    const Images &images = imagesFor(static_cast<int>(state.range(0)));
    const auto target = files("plain");
    for (int i = 0; i < 2; ++i)
        writeFile(target[i], images.bytes[i]);
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const QByteArray image = readFile(target[i]);
            if (image.size() != images.bytes[i].size())
                state.SkipWithError("the file did not come back");
        }
    }
    state.SetBytesProcessed(state.iterations() * images.size());
}

void BM_SealedImageOpen(benchmark::State &state)
{
    const Images &images = imagesFor(static_cast<int>(state.range(0)));
    const SealingKey &key = benchKey();
    const auto target = files("sealed");
    for (int i = 0; i < 2; ++i)
        writeFile(target[i], SealedFile::seal(images.bytes[i], key));
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const QByteArray image = SealedFile::open(readFile(target[i]), key, target[i]);
            if (image.size() != images.bytes[i].size())
                state.SkipWithError("the image did not come back");
        }
    }
    state.SetBytesProcessed(state.iterations() * images.size());
}

// The store's two tables saved sealed, as a save with sealing writes them (TClientDataSet::
// SaveToSealedFile: the tables written into an image in memory, sealed, written and flushed), set
// against the plain save of the same tables (BM_TableSave, bench_store.cpp).
void BM_SealedTableSave(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    TDataModuleQuillet3 &store = loadedStore(n);
    const SealingKey &key = benchKey();
    const auto target = files("sealed-table");
    const auto save = [&] {
        store.ClientDataSet2->SaveToSealedFile(target[1], QString(), key); // the list file first, as the save does
        store.ClientDataSet1->SaveToSealedFile(target[0], QString(), key);
    };
    // One untimed save first, as BM_TableSave's repetitions have: at 100,000 entries the single timed
    // pass then measures the save rather than the first touch of fresh memory and files.
    save();
    for (auto _ : state)
        save();
}

// The sealed pair of the data, written once.
const std::array<QString, 2> &sealedPair(int n)
{
    static std::map<int, std::array<QString, 2>> written;
    auto it = written.find(n);
    if (it == written.end()) {
        const auto pair = files(n == 10000 ? "sealed-pair-10000" : "sealed-pair-100000");
        TDataModuleQuillet3 &store = loadedStore(n);
        store.ClientDataSet1->SaveToSealedFile(pair[0], QString(), benchKey());
        store.ClientDataSet2->SaveToSealedFile(pair[1], QString(), benchKey());
        it = written.emplace(n, pair).first;
    }
    return it->second;
}

// The start's load of a sealed pair with the key at hand, set against the plain load (BM_TableLoad).
void BM_SealedTableLoad(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Data &data = dataFor(n);
    const auto &pair = sealedPair(n);
    std::unique_ptr<TDataModuleQuillet3> store;
    {
        TDataModuleQuillet3 scratch; // one untimed load first, as BM_TableLoad
        loadStore(scratch, data, pair[1], pair[0], &benchKey());
    }
    for (auto _ : state) {
        state.PauseTiming();
        store.reset();
        store = std::make_unique<TDataModuleQuillet3>();
        state.ResumeTiming();
        loadStore(*store, data, pair[1], pair[0], &benchKey());
    }
}

// A save of one changed title: plain, only the change written into a copy of the file; sealed, the
// current file opened, the change written into its image and the image sealed again.
void changesSave(benchmark::State &state, bool sealed)
{
    const int n = static_cast<int>(state.range(0));
    const Data &data = dataFor(n);
    const auto &pair = sealedPair(n);
    TDataModuleQuillet3 store;
    if (sealed)
        loadStore(store, data, pair[1], pair[0], &benchKey());
    else
        loadStore(store, data);
    const QString current = sealed ? pair[0] : data.entryFile;
    const QString target = scratchFile(sealed ? QStringLiteral("sealed-changes.cds") : QStringLiteral("changes.cds"));
    TClientDataSet *entries = store.ClientDataSet1;
    int round = 0;
    for (auto _ : state) {
        entries->First();
        entries->Edit();
        store.ClientDataSet1TITLE->SetAsString(QStringLiteral("changed %1").arg(++round));
        entries->Post();
        if (sealed)
            entries->SaveToSealedFile(target, current, benchKey());
        else
            entries->SaveToFile(target, current);
        if (!entries->LastSaveWroteChangesOnly()) {
            state.SkipWithError("the save wrote the whole file");
            break;
        }
    }
}

void BM_ChangesSave(benchmark::State &state)
{
    changesSave(state, false);
}

void BM_SealedChangesSave(benchmark::State &state)
{
    changesSave(state, true);
}

// What a start with a sealed pair costs once, whatever the data's size: the key from the password.
void BM_SealedKeyDerivation(benchmark::State &state)
{
    for (auto _ : state) {
        SealingKey key = SealingKey::generate(kPassword);
        benchmark::DoNotOptimize(key.isNull());
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_PlainImageSave)->Apply(sizes);
BENCHMARK(BM_SealedImageSave)->Apply(sizes);
BENCHMARK(BM_PlainImageOpen)->Apply(sizes);
BENCHMARK(BM_SealedImageOpen)->Apply(sizes);
BENCHMARK(BM_SealedTableSave)->Apply(sizes)->Repetitions(3);
BENCHMARK(BM_SealedTableLoad)->Apply(sizes);
BENCHMARK(BM_ChangesSave)->Apply(sizes);
BENCHMARK(BM_SealedChangesSave)->Apply(sizes);
BENCHMARK(BM_SealedKeyDerivation)->Unit(benchmark::kMillisecond);
