// What a user waits for in the main window, at 10,000 and 100,000 entries: each case is one
// action on the real window, offscreen, timed from the action until the window has handled what
// it posted and painted again (BenchWindow::stall), wall time with every fsync, one action per
// repetition and the median of the repetitions. Nothing is warmed up first: the first
// repetition counts like the others.
//
// Goals (scripts/bench-ratios.py): every stall within half of BM_SqliteReadBaseline of the same
// N (the same files read with plain SQLite); a save after a title edit within a tenth of
// BM_TableSave, a save after a structural change within one BM_TableSave.

#include "BenchWindow.h"
#include "DialogService.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"
#include "UnitQuillet3Find.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace BenchData;
using namespace BenchWindow;

namespace {

QTreeWidgetItem *group(TFormQuillet3 &form, int index)
{
    return form.TreeView1->topLevelItem(index);
}

// A save of the change made untimed before; fails the case when the save did not succeed.
void timeSave(benchmark::State &state, TFormQuillet3 &form, const std::function<void()> &change)
{
    for (auto _ : state) {
        change();
        settle(&form);
        if (!form.Store()->GetModifyFlag(0)) {
            state.SkipWithError("the change did not mark the data modified");
            return;
        }
        state.SetIterationTime(stall(&form, [&] { form.ActionCheckpointExecute(); }));
        if (!form.LastCheckpointSucceeded() || form.Store()->GetModifyFlag(0)) {
            state.SkipWithError("the save failed");
            return;
        }
    }
}

void BM_SaveTitleEdit(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    int round = 0;
    timeSave(state, form, [&] {
        QTreeWidgetItem *entry = group(form, 25)->child(group(form, 25)->childCount() / 2);
        form.TreeView1->setCurrentItem(entry);
        QString title = QStringLiteral("変更 %1").arg(++round);
        form.TreeView1Edited(entry, title);
        entry->setText(0, title);
    });
}

// A new entry in the first group: every row after it moves one place on.
void BM_SaveAddEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    timeSave(state, form, [&] {
        form.TreeView1->setCurrentItem(group(form, 0));
        form.ActionAddEntryNodeExecute();
    });
}

// The first entry of the first group deleted: every row after it moves one place back.
void BM_SaveDeleteEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    timeSave(state, form, [&] {
        form.TreeView1->setCurrentItem(group(form, 0)->child(0));
        DialogService::script().queueAnswer(mrYes);
        form.ActionDeleteNodeExecute();
    });
}

// The first entry of the second group dropped before the first entry of the last group: the rows
// in between move one place back.
void BM_SaveDragEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    QTreeWidget *tree = form.TreeView1;
    timeSave(state, form, [&] {
        QTreeWidgetItem *target = group(form, tree->topLevelItemCount() - 1)->child(0);
        tree->setCurrentItem(group(form, 1)->child(0));
        target->parent()->setExpanded(true);
        tree->scrollToItem(target);
        settle(&form);
        form.TreeView1DragDrop(nullptr, tree->visualItemRect(target).center());
    });
}

// 更新を破棄 after a title edit: both tables are read again and the tree is built anew.
void BM_CancelUpdate(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    for (auto _ : state) {
        QTreeWidgetItem *entry = group(form, 10)->child(0);
        form.TreeView1->setCurrentItem(entry);
        QString title = QStringLiteral("破棄される題名");
        form.TreeView1Edited(entry, title);
        settle(&form);
        DialogService::script().queueAnswer(mrYes);
        state.SetIterationTime(stall(&form, [&] { form.ActionCancelUpdateExecute(); }));
        if (form.Store()->GetModifyFlag(0)) {
            state.SkipWithError("the changes were not discarded");
            return;
        }
    }
}

// The start's last step on a shown window: both tables loaded with their checks and the tree
// built and painted.
void BM_StartWindow(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const QString folder = programFolder(dataFor(n), QStringLiteral("start-user-%1").arg(n));
    for (auto _ : state) {
        Window window(folder, false);
        state.SetIterationTime(stall(window.form.get(), [&] { window.form->InitializeData(); }));
        if (window.form->TreeView1->topLevelItemCount() == 0)
            state.SkipWithError("the tree is empty");
    }
}

// The longest of three keystrokes typed into the open find bar.
void BM_FindKeystroke(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    const QString typed = QStringLiteral("777");
    for (auto _ : state) {
        form.TreeView1->setCurrentItem(group(form, 0));
        form.ActionFindExecute();
        settle(&form);
        double longest = 0;
        for (const QChar c : typed) {
            longest = std::max(longest, stall(&form, [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(form.Finder->edFind, &press);
            }));
        }
        state.SetIterationTime(longest);
        const bool found = !form.Finder->hits().isEmpty();
        form.Finder->closeRestoring();
        settle(&form);
        if (!found) {
            state.SkipWithError("the typed text found nothing");
            return;
        }
    }
}

// One action per repetition, the median taken (scripts/bench-ratios.py).
void userPath(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
}

} // namespace

BENCHMARK(BM_StartWindow)->Apply(userPath);
BENCHMARK(BM_SaveTitleEdit)->Apply(userPath);
BENCHMARK(BM_SaveAddEntry)->Apply(userPath);
BENCHMARK(BM_SaveDeleteEntry)->Apply(userPath);
BENCHMARK(BM_SaveDragEntry)->Apply(userPath);
BENCHMARK(BM_CancelUpdate)->Apply(userPath);
BENCHMARK(BM_FindKeystroke)->Apply(userPath);
