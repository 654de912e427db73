// The main window's start and save: loading both tables and building the tree, and a save after
// one change. Compare with BM_TableLoad and BM_TableSave of the same N (scripts/bench-ratios.py).

#include "BenchData.h"
#include "BenchWindow.h"
#include "DialogService.h"
#include "ProgramContext.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace BenchData;
using BenchWindow::programFolder;

namespace {

struct Window
{
    std::unique_ptr<TDataModuleQuillet3> store = std::make_unique<TDataModuleQuillet3>();
    std::unique_ptr<TFormQuillet3> form;

    // The window as it stands right before its data is loaded; load() is the start's last step.
    explicit Window(const QString &folder, bool load = true)
    {
        DialogService::script().setScripted(true);
        ProgramContext::current().appFolder = folder;
        form = std::make_unique<TFormQuillet3>(store.get());
        form->pAppPath = TFormQuillet3::AppPath();
        form->pDatPath = form->pAppPath;
        form->pDatFile = QStringLiteral("Quillet3.cds");
        if (load)
            form->InitializeData();
    }
};

void BM_InitializeData(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const QString folder = programFolder(dataFor(n), QStringLiteral("start-%1").arg(n));
    // One untimed start first, as for BM_TableLoad: the memory stays with the process.
    auto window = std::make_unique<Window>(folder);
    for (auto _ : state) {
        // As at start-up: empty tables and an empty tree; freeing the last run is not measured.
        state.PauseTiming();
        window.reset();
        window = std::make_unique<Window>(folder, false);
        state.ResumeTiming();
        window->form->InitializeData();
    }
    if (window->form->NodesInOrder().size() < n)
        state.SkipWithError("the tree does not hold every entry");
}

void BM_Checkpoint(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Data &data = dataFor(n);
    Window window(programFolder(data, QStringLiteral("save-%1").arg(n)));
    TDataModuleQuillet3 &store = *window.store;
    int round = 0;
    for (auto _ : state) {
        store.ClientDataSet1->Locate(QStringLiteral("RECID"), data.middleEntryRecId);
        store.ClientDataSet1->Edit();
        store.ClientDataSet1TITLE->SetAsString(QStringLiteral("変更 %1").arg(++round));
        store.ClientDataSet1->Post();
        window.form->ActionCheckpointExecute();
    }
    if (!window.form->LastCheckpointSucceeded())
        state.SkipWithError("the save failed");
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_InitializeData)->Apply(sizes);
BENCHMARK(BM_Checkpoint)->Apply(sizes);
