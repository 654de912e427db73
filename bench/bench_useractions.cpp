// What a user waits for in the main window, at 10,000 and 100,000 entries: each case is one
// action on the real window, offscreen, timed from the action until the window has handled what
// it posted and painted again (BenchWindow::stall), wall time with every fsync, one action per
// repetition and the median of the repetitions. Nothing is warmed up first: the first
// repetition counts like the others.
//
// Goals (scripts/bench-ratios.py): every stall within half of BM_SqliteReadBaseline of the same
// N (the same files read with plain SQLite), and at 100,000 entries within 100 ms for the saves and
// exports, which write off the GUI thread; the whole time of a save (wall_ms) after a title edit
// within a tenth of BM_TableSave at 100,000 entries once the session has saved before, and within a
// quarter as the first save after a load; after a structural change within one BM_TableSave.

#include "BenchWindow.h"
#include "DialogService.h"
#include "EntrySearchIndex.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitDataSync.h"
#include "UnitQuillet3.h"
#include "UnitQuillet3Find.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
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

// A save of the change made untimed before; fails the case when the save did not succeed. The
// files are written off the GUI thread: the figure is the longest the event loop was held, the
// whole time is the counter wall_ms.
void timeSave(benchmark::State &state, TFormQuillet3 &form, const std::function<void()> &change)
{
    for (auto _ : state) {
        change();
        settle(&form);
        if (!form.Store()->GetModifyFlag(0)) {
            state.SkipWithError("the change did not mark the data modified");
            return;
        }
        double wall = 0;
        state.SetIterationTime(longestStall(&form, [&] { form.ActionCheckpointExecute(); }, &wall));
        state.counters["wall_ms"] = wall * 1e3;
        if (!form.LastCheckpointSucceeded() || form.Store()->GetModifyFlag(0)) {
            state.SkipWithError("the save failed");
            return;
        }
    }
}

// One title in the middle of the 26th group changed; round numbers the new titles.
void editTitle(TFormQuillet3 &form, int round)
{
    QTreeWidgetItem *entry = group(form, 25)->child(group(form, 25)->childCount() / 2);
    form.TreeView1->setCurrentItem(entry);
    QString title = QStringLiteral("変更 %1").arg(round);
    form.TreeView1Edited(entry, title);
    entry->setText(0, title);
}

// The first save after the files were loaded (untimed, each repetition): it starts from a copy of
// the current file.
void BM_SaveTitleEdit(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    static int round = 0;
    form.InitializeData();
    settle(&form);
    timeSave(state, form, [&] { editTitle(form, ++round); });
}

// A save in a session that has saved twice since the files were loaded (both untimed, each
// repetition): it writes only the changes into the backup the save before last replaced.
void BM_SaveTitleEditAgain(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    static int round = 0;
    for (int before = 0; before < 2; ++before) {
        editTitle(form, ++round);
        form.ActionCheckpointExecute();
        settle(&form);
        if (!form.LastCheckpointSucceeded()) {
            state.SkipWithError("a save before the timed one failed");
            return;
        }
    }
    timeSave(state, form, [&] { editTitle(form, ++round); });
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

// One edit of the tree as the user makes it, timed until the window has settled (the longest the
// event loop was held); the change is discarded untimed afterwards, so that every round and every
// later case starts from the same data.
void timeEdit(benchmark::State &state, const std::function<void()> &prepare, const std::function<void()> &edit,
    bool changes = true)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    for (auto _ : state) {
        prepare();
        settle(&form);
        state.SetIterationTime(longestStall(&form, edit));
        const bool changed = form.Store()->GetModifyFlag(0);
        if (changed != changes) {
            state.SkipWithError(changes ? "the edit changed nothing" : "selecting changed the data");
            return;
        }
        if (changed) {
            DialogService::script().queueAnswer(mrYes); // "変更を破棄します。"
            form.ActionCancelUpdateExecute();
            settle(&form);
        }
        DialogService::script().clear();
    }
}

// An entry selected: its detail page filled.
void BM_SelectEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    int round = 0;
    timeEdit(
        state, [&] { form.TreeView1->setCurrentItem(group(form, 0)); },
        [&] { form.TreeView1->setCurrentItem(group(form, 20 + round++ % 10)->child(7)); }, false);
}

// A new entry in the first group.
void BM_AddEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    timeEdit(
        state, [&] { form.TreeView1->setCurrentItem(group(form, 0)); }, [&] { form.ActionAddEntryNodeExecute(); });
}

// An entry renamed in place.
void BM_RenameEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    QTreeWidgetItem *entry = nullptr;
    timeEdit(
        state,
        [&] {
            entry = group(form, 5)->child(3);
            form.TreeView1->setCurrentItem(entry);
        },
        [&] {
            QString title = QStringLiteral("改名");
            form.TreeView1Edited(entry, title);
            entry->setText(0, title);
        });
}

// An entry deleted with the question answered (a group goes only once it is empty).
void BM_DeleteEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    timeEdit(
        state, [&] { form.TreeView1->setCurrentItem(group(form, 3)->child(5)); },
        [&] {
            DialogService::script().queueAnswer(mrYes);
            form.ActionDeleteNodeExecute();
        });
}

// The first entry of the second group dropped before the first entry of the last group.
void BM_DragEntry(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    QTreeWidget *tree = form.TreeView1;
    QTreeWidgetItem *target = nullptr;
    timeEdit(
        state,
        [&] {
            target = group(form, tree->topLevelItemCount() - 1)->child(0);
            tree->setCurrentItem(group(form, 1)->child(0));
            target->parent()->setExpanded(true);
            tree->scrollToItem(target);
        },
        [&] { form.TreeView1DragDrop(nullptr, tree->visualItemRect(target).center()); });
}

// 更新を破棄 after a title edit: both tables are read again and the tree is built anew. The files
// are read off the GUI thread: the figure is the longest the event loop was held (longestStall),
// the whole time is the counter wall_ms.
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
        double wall = 0;
        const auto discard = [&] { form.ActionCancelUpdateExecute(); };
        state.SetIterationTime(longestStall(&form, discard, &wall));
        state.counters["wall_ms"] = wall * 1e3;
        if (form.Store()->GetModifyFlag(0)) {
            state.SkipWithError("the changes were not discarded");
            return;
        }
    }
}

// The start's last step on a shown window: both tables loaded with their checks and the tree
// built and painted; timed as BM_CancelUpdate.
void BM_StartWindow(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const QString folder = programFolder(dataFor(n), QStringLiteral("start-user-%1").arg(n));
    for (auto _ : state) {
        Window window(folder, false);
        double wall = 0;
        const auto load = [&] { window.form->InitializeData(); };
        state.SetIterationTime(longestStall(window.form.get(), load, &wall));
        state.counters["wall_ms"] = wall * 1e3;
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

// The first Ctrl+F after a load, which keys every entry, until the bar is open and painted.
void BM_FindOpen(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    for (auto _ : state) {
        form.TreeView1->setCurrentItem(group(form, 0));
        form.Finder->index()->invalidate(); // as a load does, without the load's own cost
        settle(&form);
        double wall = 0;
        state.SetIterationTime(longestStall(&form, [&] { form.ActionFindExecute(); }, &wall));
        state.counters["wall_ms"] = wall * 1e3;
        const bool open = form.Finder->isActive();
        form.Finder->closeRestoring();
        settle(&form);
        if (!open) {
            state.SkipWithError("the find bar did not open");
            return;
        }
    }
}

// Esc in the find bar after a text that narrowed the tree: the whole tree shown again.
void BM_FindEscape(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    for (auto _ : state) {
        form.TreeView1->setCurrentItem(group(form, 0));
        form.ActionFindExecute();
        for (const QChar c : QStringLiteral("777")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(form.Finder->edFind, &press);
        }
        settle(&form);
        state.SetIterationTime(stall(&form, [&] {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(form.Finder->edFind, &esc);
        }));
        if (form.Finder->isActive()) {
            state.SkipWithError("Esc left the find bar open");
            return;
        }
    }
}

// One title edited untimed, so that every case below starts from unsaved data as a user's does.
void editOneTitle(TFormQuillet3 &form, int round)
{
    QTreeWidgetItem *entry = group(form, 30)->child(round % group(form, 30)->childCount());
    form.TreeView1->setCurrentItem(entry);
    QString title = QStringLiteral("書き出し %1").arg(round);
    form.TreeView1Edited(entry, title);
    entry->setText(0, title);
    settle(&form);
}

// "ﾃｷｽﾄ形式で保存" into a file named with the given extension, after one unsaved change; timed as
// a save.
void timeTextExport(benchmark::State &state, const QString &extension)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    const QString file = scratchFile(QStringLiteral("export-%1.%2").arg(state.range(0)).arg(extension));
    int round = 0;
    for (auto _ : state) {
        editOneTitle(form, ++round);
        QFile::remove(file);
        DialogService::script().clear();
        DialogService::script().queueFileName(file);
        double wall = 0;
        state.SetIterationTime(longestStall(&form, [&] { form.ActionSaveToFileExecute(); }, &wall));
        state.counters["wall_ms"] = wall * 1e3;
        if (QFile(file).size() == 0 || !DialogService::script().dialogs().isEmpty()) {
            state.SkipWithError("nothing was written");
            return;
        }
    }
}

void BM_SaveAsCsv(benchmark::State &state)
{
    timeTextExport(state, QStringLiteral("csv"));
}

void BM_SaveAsXml(benchmark::State &state)
{
    timeTextExport(state, QStringLiteral("xml"));
}

// The sync dialog opened from the window, one button of its file tab clicked with the package's
// file chosen; the longest the event loop was held from the click until both the dialog and the
// main window have settled (the whole time is the counter wall_ms). Returns the dialog's status
// line after the click.
QString timeSyncButton(
    benchmark::State &state, TFormQuillet3 &form, const QString &package, QPushButton *TFormDataSync::*button)
{
    QString status;
    QTimer::singleShot(0, [&] {
        TFormDataSync *dialog = TFormDataSync::Instance();
        if (!dialog)
            return;
        settle(dialog);
        DialogService::script().queueFileName(package);
        double wall = 0;
        state.SetIterationTime(longestStall(
            &form,
            [&] {
                (dialog->*button)->click();
                settle(dialog);
            },
            &wall));
        state.counters["wall_ms"] = wall * 1e3;
        status = dialog->StatusText();
        dialog->btnCloseT->click();
    });
    form.ActionSyncData->trigger();
    settle(&form);
    return status;
}

QString syncPackage(int entryCount)
{
    const QString package = scratchFile(QStringLiteral("carried-%1/Quillet3data.zip").arg(entryCount));
    QDir().mkpath(QFileInfo(package).path());
    return package;
}

// Export with one unsaved change: the data saved first, then the package made and copied to the
// chosen file.
void BM_SyncExport(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    const QString package = syncPackage(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        editOneTitle(form, ++round);
        QFile::remove(package);
        DialogService::script().clear();
        const QString status = timeSyncButton(state, form, package, &TFormDataSync::btnUpload);
        if (status != QStringLiteral("同期ファイルを出力しました") || form.Store()->GetModifyFlag(0)) {
            state.SkipWithError("the package was not made");
            return;
        }
    }
}

// Import of a package the window itself made: both files replaced, their backups kept, the data
// read again and the tree built anew.
void BM_SyncImport(benchmark::State &state)
{
    TFormQuillet3 &form = *sharedWindow(static_cast<int>(state.range(0))).form;
    const QString package = syncPackage(static_cast<int>(state.range(0)));
    DialogService::script().clear();
    QFile::remove(package);
    QTimer::singleShot(0, [&] {
        if (TFormDataSync *dialog = TFormDataSync::Instance()) {
            DialogService::script().queueFileName(package);
            dialog->btnUpload->click();
            dialog->btnCloseT->click();
        }
    });
    form.ActionSyncData->trigger();
    settle(&form);
    if (!QFile::exists(package)) {
        state.SkipWithError("no package to import");
        return;
    }
    for (auto _ : state) {
        DialogService::script().clear();
        const QString status = timeSyncButton(state, form, package, &TFormDataSync::btnDnLoad);
        if (status != QStringLiteral("同期しました。") || form.TreeView1->topLevelItemCount() == 0) {
            state.SkipWithError("the package was not imported");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_StartWindow)->Apply(userPath);
BENCHMARK(BM_SaveTitleEdit)->Apply(userPath);
BENCHMARK(BM_SaveTitleEditAgain)->Apply(userPath);
BENCHMARK(BM_SaveAddEntry)->Apply(userPath);
BENCHMARK(BM_SaveDeleteEntry)->Apply(userPath);
BENCHMARK(BM_SaveDragEntry)->Apply(userPath);
BENCHMARK(BM_CancelUpdate)->Apply(userPath);
BENCHMARK(BM_FindKeystroke)->Apply(userPath);
BENCHMARK(BM_FindOpen)->Apply(userPath);
BENCHMARK(BM_SelectEntry)->Apply(userPath);
BENCHMARK(BM_AddEntry)->Apply(userPath);
BENCHMARK(BM_RenameEntry)->Apply(userPath);
BENCHMARK(BM_DeleteEntry)->Apply(userPath);
BENCHMARK(BM_DragEntry)->Apply(userPath);
BENCHMARK(BM_FindEscape)->Apply(userPath);
BENCHMARK(BM_SaveAsCsv)->Apply(userPath);
BENCHMARK(BM_SaveAsXml)->Apply(userPath);
BENCHMARK(BM_SyncExport)->Apply(userPath);
BENCHMARK(BM_SyncImport)->Apply(userPath);
