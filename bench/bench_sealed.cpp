// Sealed table files against plain ones: the images of both table files (10,000 and 100,000
// entries, five list items each) sealed and written, and read and opened, beside the same images
// written and read plainly, each file through ReplacingFileWriter (flushed, renamed, folder
// flushed) as every save is. BM_SealedTableSave is the whole save of the store's two tables with
// sealing, set against the plain save BM_TableSave (bench_store.cpp). The key is derived once,
// outside the timed loops, as a running program does; the derivation is timed on its own
// (BM_SealedKeyDerivation).

#include "BenchData.h"
#include "ReplacingFileWriter.h"
#include "SealedFile.h"
#include "SqliteImage.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <map>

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

// The store's two tables saved sealed with the table code as it stands: each written to a scratch
// file, its bytes sealed and written through ReplacingFileWriter. An upper bound of a save that
// writes the tables into memory (SqliteImage) instead: that one has no scratch file to write and read.
void BM_SealedTableSave(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    TDataModuleQuillet3 &store = loadedStore(n);
    const SealingKey &key = benchKey();
    // The scratch files in memory where the system has a memory file system: they stand for the
    // database the save will write in memory.
    static QTemporaryDir memory(QStringLiteral("/dev/shm/quillet_bench-XXXXXX"));
    const auto scratch = memory.isValid() ? std::array<QString, 2> {memory.filePath(QStringLiteral("data.cds")),
                             memory.filePath(QStringLiteral("list.cds"))}
                                          : files("table");
    const auto target = files("sealed-table");
    const std::array<const TClientDataSet *, 2> tables {store.ClientDataSet1, store.ClientDataSet2};
    const auto save = [&] {
        for (int i = 1; i >= 0; --i) { // the list file first, as the save does
            tables[i]->SaveToFile(scratch[i]);
            writeFile(target[i], SealedFile::seal(readFile(scratch[i]), key));
        }
    };
    // One untimed save first, as BM_TableLoad loads once: at 100,000 entries the single timed pass
    // then measures the save rather than the first touch of fresh memory and files.
    save();
    for (auto _ : state)
        save();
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
BENCHMARK(BM_SealedTableSave)->Apply(sizes);
BENCHMARK(BM_SealedKeyDerivation)->Unit(benchmark::kMillisecond);
