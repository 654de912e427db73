// The main window at work, offscreen: the whole CSV export ("ﾃｷｽﾄ形式で保存" to a .csv file),
// selecting nodes in the tree and finding as the user types. Compare BM_ExportCsv with
// BM_TableLoad of the same N, one keystroke of BM_FindAsYouType with BM_SelectNodes of the same
// N, and each case with its own 10,000 figure (scripts/bench-ratios.py).

#include "BenchData.h"
#include "BenchWindow.h"
#include "DialogService.h"
#include "ProgramContext.h"
#include "EntrySearchIndex.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"
#include "UnitQuillet3Find.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace BenchData;
using BenchWindow::programFolder;

namespace {

constexpr int kSelections = 1000;

struct ShownWindow
{
    std::unique_ptr<TDataModuleQuillet3> store = std::make_unique<TDataModuleQuillet3>();
    std::unique_ptr<TFormQuillet3> form;

    explicit ShownWindow(const QString &folder)
    {
        DialogService::script().setScripted(true);
        DialogService::script().clear();
        ProgramContext::current().appFolder = folder;
        form = std::make_unique<TFormQuillet3>(store.get());
        form->InitializeForm();
        form->show();
    }
};

void BM_ExportCsv(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ShownWindow window(programFolder(dataFor(n), QStringLiteral("export-%1").arg(n)));
    const QString file = scratchFile(QStringLiteral("export-%1.csv").arg(n));
    for (auto _ : state) {
        DialogService::script().queueFileName(file);
        window.form->ActionSaveToFileExecute();
    }
    if (!DialogService::script().dialogs().isEmpty() || QFileInfo(file).size() == 0)
        state.SkipWithError("the export failed");
}

// Every selection goes through TreeView1Change: the entry table moves to the node's row, the
// list items follow, the detail page shows the row's remembered tab.
void BM_SelectNodes(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ShownWindow window(programFolder(dataFor(n), QStringLiteral("select-%1").arg(n)));
    const QList<QTreeWidgetItem *> nodes = window.form->NodesInOrder();
    std::mt19937 random(20240611);
    std::uniform_int_distribution<qsizetype> pick(0, nodes.size() - 1);
    std::vector<QTreeWidgetItem *> picks;
    for (int i = 0; i < kSelections; ++i)
        picks.push_back(nodes[pick(random)]);
    QTreeWidget *tree = window.form->TreeView1;
    TDataModuleQuillet3 &store = *window.store;
    for (auto _ : state) {
        for (QTreeWidgetItem *node : picks)
            tree->setCurrentItem(node);
    }
    if (store.ClientDataSet1RECID->AsInteger() != TFormQuillet3::NodeRecID(picks.back()))
        state.SkipWithError("the entry table did not follow the selection");
}

// Typing a three-character text into the find bar, one key event per character; each keystroke
// narrows the tree (hiding, opening groups, selecting the first hit) and the tree lays itself
// out again before the next key. The keys exist already (the bar was opened once before).
void BM_FindAsYouType(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ShownWindow window(programFolder(dataFor(n), QStringLiteral("find-%1").arg(n)));
    TFormQuillet3 &form = *window.form;
    QTreeWidget *tree = form.TreeView1;
    QTreeWidgetItem *start = tree->topLevelItem(0);
    const QString typed = QStringLiteral("777");
    form.ActionFindExecute();
    QCoreApplication::processEvents();
    qsizetype hits = 0;
    for (auto _ : state) {
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(form.Finder->edFind, &press);
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        hits = form.Finder->hits().size();
        form.Finder->edFind->clear();
        tree->setCurrentItem(start);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["hits"] = static_cast<double>(hits);
    if (hits == 0)
        state.SkipWithError("the typed text found nothing");
    if (window.store->GetModifyFlag(0))
        state.SkipWithError("finding wrote to the data");
}

// The first Ctrl+F of a run: every entry's search key is made (normalised) and the tree is read.
void BM_FindFirstOpen(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ShownWindow window(programFolder(dataFor(n), QStringLiteral("find-open-%1").arg(n)));
    TFormQuillet3 &form = *window.form;
    for (auto _ : state) {
        form.ActionFindExecute();
        state.PauseTiming();
        form.Finder->closeRestoring();
        form.Finder->index()->invalidate(); // as a load does, without the load's own cost
        state.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ExportCsv)->Apply(sizes);
BENCHMARK(BM_SelectNodes)->Apply(sizes);
BENCHMARK(BM_FindAsYouType)->Apply(sizes);
BENCHMARK(BM_FindFirstOpen)->Apply(sizes);
