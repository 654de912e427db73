// The sync package: made from the data file and the list file and unpacked again, as export and
// import do, with the default archive password. Compare with BM_TableSave of the same size.

#include "BenchData.h"
#include "UnitDataSync.h"
#include "plArchiever7ZIP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

using namespace BenchData;

namespace {

void BM_PackUnpack(benchmark::State &state)
{
    const Data &data = dataFor(static_cast<int>(state.range(0)));
    const QString package = scratchFile(QStringLiteral("Quillet3data.zip"));
    const QString unpacked = QFileInfo(scratchFile(QStringLiteral("unpacked/x"))).path();
    QDir().mkpath(unpacked);
    const QStringList sources {data.entryFile, data.listFile};
    const qint64 expected = QFileInfo(data.entryFile).size();
    for (auto _ : state) {
        QFile::remove(package);
        TplArchiever7ZIP archiver(nullptr);
        archiver.SetPW(TFormDataSync::ShippedArchivePassword);
        QString msg;
        if (!archiver.PackFiles(sources, package, msg) || !archiver.UnPackFiles(package, unpacked, msg)) {
            state.SkipWithError("the archiver could not be called");
            break;
        }
        if (QFileInfo(unpacked + QLatin1Char('/') + QFileInfo(data.entryFile).fileName()).size() != expected) {
            state.SkipWithError(msg.toStdString().c_str());
            break;
        }
    }
    state.counters["package_bytes"] = static_cast<double>(QFileInfo(package).size());
}

} // namespace

BENCHMARK(BM_PackUnpack)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
