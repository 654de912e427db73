// The main window's data: loading both tables and building the tree (InitializeData), writing
// changed tables back through their temporary files and one backup generation
// (ActionCheckpointExecute), and discarding changes (ActionCancelUpdateExecute).
//
// The list file and the data file are saved as one step, their backups likewise: after a crash at
// any moment the next start finds both files of the old save or both of the new one. The names of
// the files are TableFiles'; the loads with their checks and the save itself are DataFiles', and
// this window adds the tree, the renumbering, the questions and the messages. The sample files are
// in the program folder: Quillet3Sample.cds, Quillet3ListSample.cds.

#include "UnitQuillet3.h"

#include "DataDrop.h"
#include "DataFiles.h"
#include "DialogService.h"
#include "QuilletError.h"
#include "TableBackups.h"
#include "TableFiles.h"
#include "UnitDataModuleQuillet3.h"
#include "WorkOffThread.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <utility>
#include <vector>

namespace {

const QString kBusyLoading = WorkOffThread::busyText();

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

QString TFormQuillet3::DataFileName() const
{
    return TableFiles(pDatPath, pDatFile).data();
}

QString TFormQuillet3::ListFileName() const
{
    return TableFiles(pDatPath, pDatFile).list();
}

QString TFormQuillet3::TempDataFileName() const
{
    return TableFiles(pDatPath, pDatFile).tempData();
}

QString TFormQuillet3::TempListFileName() const
{
    return TableFiles(pDatPath, pDatFile).tempList();
}

QString TFormQuillet3::SampleDataFileName() const
{
    return pAppPath + QStringLiteral("Quillet3") + QStringLiteral("Sample.cds");
}

QString TFormQuillet3::SampleListFileName() const
{
    return pAppPath + QStringLiteral("Quillet3") + QStringLiteral("ListSample.cds");
}

qint32 TFormQuillet3::NodeRecID(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

QList<QTreeWidgetItem *> TFormQuillet3::NodesInOrder() const
{
    QList<QTreeWidgetItem *> nodes;
    QList<QTreeWidgetItem *> stack;
    for (int i = TreeView1->topLevelItemCount() - 1; i >= 0; --i)
        stack.append(TreeView1->topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *node = stack.takeLast();
        nodes.append(node);
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.append(node->child(i));
    }
    return nodes;
}

// ---------------------------------------------------------------- selection

void TFormQuillet3::TreeView1Change(QTreeWidgetItem *node)
{
    TClientDataSet *entries = m_store->ClientDataSet1;
    if (node && !rBusyReturn && entries->Active()) {
        if (rTreeMouseDown)
            rRevealPending = true; // the clicked node is in view; scrolling waits for the click's end
        else
            TreeView1->scrollToItem(node);
        if (entries->State() == TDataSetState::dsEdit || entries->State() == TDataSetState::dsInsert)
            entries->Post();
        if (!entries->Locate(QStringLiteral("RECID"), NodeRecID(node))) {
            PanelBaseInfo->setVisible(!entries->IsEmpty() && m_store->ClientDataSet1TYPEENTRY->AsBoolean());
            return;
        }
    }
    PanelBaseInfo->setVisible(entries->Active() && !entries->IsEmpty()
                              && m_store->ClientDataSet1TYPEENTRY->AsBoolean());
}

// ---------------------------------------------------------------- loading

void TFormQuillet3::InitializeData()
{
    // One load at a time: the tables are the store's again only once it has ended.
    if (WorkOffThread::busy())
        throw QuilletError(kBusyLoading);
    rBusyReturn = true;
    pSampleData = false;
    DataFiles files(*m_store, TableFiles(pDatPath, pDatFile));
    BuiltTree built;
    try {
        // A save or an import cut short by a crash is finished, or undone when it never reached its
        // commit point.
        const QString unfinished = files.recoverForStart();
        // Table files gone while their backups are there: the backups are offered first.
        const TableBackups backups(files.tableFiles());
        if (backups.offered() && MessageDlgOnForm(this, backups.question(), mtConfirmation, poScreenCenter) == mrYes)
            backups.restore();
        // Sealed files wait for the startup prompt, which opens them and loads again.
        if (DataDrop1->waitsForKey(files.tableFiles())) {
            rBusyReturn = false;
            return;
        }

        if (!QFileInfo::exists(DataFileName()))
            pSampleData = MessageDlgOnForm(this, QStringLiteral("サンプルデータを表示しますか？"), mtConfirmation,
                                           poScreenCenter)
                == mrYes;
        // The files are read, and the tree's nodes made from them, on a thread of their own while
        // the window keeps painting.
        const qint32 recoverId = pRecoverRecID;
        const auto makeNodes = [&built, recoverId](TClientDataSet &entries) { built = buildTree(entries, recoverId); };
        files.load(pSampleData ? SampleListFileName() : ListFileName(),
                   pSampleData ? SampleDataFileName() : DataFileName(), WorkOffThread::run, makeNodes);
        DataDrop1->loaded();
        rSaveBlocked.clear();
        // What the save wrote is shown; the folder cannot take it yet.
        if (!unfinished.isEmpty())
            rSaveBlocked = QStringLiteral("%1\n前回保存した内容を表示しています。この実行中はデータを保存しません。").arg(unfinished);
    } catch (const QuilletError &e) {
        // Never let a later save rotate or overwrite a file that could not be read: the user's
        // data may still be in it or in its backup.
        const QString reading = files.failedFile(); // the table file being read, whose backup a failure names
        if (!pSampleData) {
            rSaveBlocked = reading.isEmpty()
                ? QStringLiteral("%1\nこの実行中はデータを保存しません。").arg(e.message())
                : QStringLiteral("%1\nこのファイルとバックアップ「%2」はそのまま残してあります。この実行中はデータを保存しません。")
                      .arg(e.message(), native(TableFiles::backupOf(reading)));
        }
        files.clear();
        TreeView1->clear();
        rBusyReturn = false;
        m_store->SetModifyFlag(0, false);
        throw QuilletError(rSaveBlocked.isEmpty() ? e.message() : rSaveBlocked);
    } catch (...) {
        rBusyReturn = false;
        throw;
    }

    QTreeWidgetItem *recovered = built.recovered;
    try {
        TreeView1->clear();
        TreeView1->addTopLevelItems(built.take());
    } catch (...) {
        rBusyReturn = false;
        throw;
    }
    rBusyReturn = false;
    m_store->SetModifyFlag(0, false);

    if (TreeView1->topLevelItemCount() > 0) {
        TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
        TreeView1Change(TreeView1->topLevelItem(0));
    }
    if (recovered) {
        TreeView1->setCurrentItem(recovered);
        TreeView1Change(recovered);
    }
    // Told once the rows and their nodes are in place: what the box's event loop runs (a lock held
    // back while the files were read) finds the window as a load leaves it.
    if (!rSaveBlocked.isEmpty())
        MessageDlgOnForm(this, rSaveBlocked, mtError, poScreenCenter);
}

TFormQuillet3::BuiltTree::BuiltTree(BuiltTree &&other) noexcept
    : topLevel(std::exchange(other.topLevel, {}))
    , recovered(std::exchange(other.recovered, nullptr))
{
}

TFormQuillet3::BuiltTree::~BuiltTree()
{
    qDeleteAll(topLevel);
}

TFormQuillet3::BuiltTree &TFormQuillet3::BuiltTree::operator=(BuiltTree &&other) noexcept
{
    qDeleteAll(topLevel);
    topLevel = std::exchange(other.topLevel, {});
    recovered = std::exchange(other.recovered, nullptr);
    return *this;
}

QList<QTreeWidgetItem *> TFormQuillet3::BuiltTree::take()
{
    recovered = nullptr;
    return std::exchange(topLevel, {});
}

// Builds the tree's nodes from the rows in ABSIDX order and their LEV, outside any view. The
// rows are read where they stand, without moving the cursor: a walk with the cursor would run the
// store's scroll rules on every row. Touches nothing but the table and the nodes it makes, so it
// may run on the thread that read the table.
TFormQuillet3::BuiltTree TFormQuillet3::buildTree(TClientDataSet &entries, qint32 recoverId)
{
    entries.SetIndexFieldNames(QStringLiteral("ABSIDX"));
    const TField *recid = entries.FieldByName(QStringLiteral("RECID"));
    const TField *title = entries.FieldByName(QStringLiteral("TITLE"));
    const TField *lev = entries.FieldByName(QStringLiteral("LEV"));
    BuiltTree built;
    QTreeWidgetItem *last = nullptr;
    int lastLevel = 0;
    const int rows = entries.RecordCount();
    for (int i = 0; i < rows; ++i) {
        const qint32 id = entries.FieldValueAt(i, recid).toInt();
        if (id < 0)
            continue;
        const int level = entries.FieldValueAt(i, lev).toInt();
        auto *node = new QTreeWidgetItem(QStringList {entries.FieldValueAt(i, title).toString()});
        node->setData(0, Qt::UserRole, id);
        node->setFlags(node->flags() | Qt::ItemIsEditable); // renamed in place
        if (id == recoverId && !built.recovered)
            built.recovered = node;
        if (!last) {
            built.topLevel.append(node);
            lastLevel = 0;
        } else {
            QTreeWidgetItem *p = last;
            int pLevel = lastLevel;
            while (level < pLevel && p->parent()) {
                p = p->parent();
                --pLevel;
            }
            if (level > pLevel) {
                p->addChild(node);
                ++pLevel;
            } else if (p->parent()) {
                p->parent()->addChild(node);
            } else {
                built.topLevel.append(node);
            }
            lastLevel = pLevel;
        }
        last = node;
    }
    return built;
}

// ---------------------------------------------------------------- saving

void TFormQuillet3::ActionCheckpointExecute()
{
    rCheckpointOk = true;
    // What is typed and not yet posted (a rename still open, an edit left for another window)
    // is a change too: it is posted before the question whether anything changed.
    try {
        commitTreeRename();
        m_store->FlashData(false);
    } catch (const QuilletError &e) {
        rCheckpointOk = false;
        MessageDlgOnForm(this, e.message(), mtError, poOwnerFormCenter);
        return;
    }
    if (!m_store->GetModifyFlag(0))
        return;
    if (WorkOffThread::busy()) {
        rCheckpointOk = false;
        MessageDlgOnForm(this, kBusyLoading, mtError, poOwnerFormCenter);
        return;
    }
    if (pSampleData && m_store->GetModifyFlag(0)) {
        if (MessageDlgOnForm(this, QStringLiteral("サンプルデータを正式データとして保存しますか？"), mtConfirmation,
                             poScreenCenter)
            == mrYes) {
            pSampleData = false;
            m_store->SetModifyFlag(0, true);
        } else {
            m_store->SetModifyFlag(0, false);
        }
    }
    if (!rSaveBlocked.isEmpty() && m_store->GetModifyFlag(0)) {
        rCheckpointOk = false;
        MessageDlgOnForm(this, rSaveBlocked, mtError, poOwnerFormCenter);
        return;
    }
    if (!m_store->GetModifyFlag(0))
        return;

    // Both changed tables go to their temporary files first; then the list file and the data file
    // with their backups are put in place as one step. A failure keeps the unsaved changes and their
    // modified mark, and the files on disk as they were, so the user can save again.
    DataFiles files(*m_store, TableFiles(pDatPath, pDatFile));
    // The files are written and put in place off this thread while the window keeps painting;
    // the lock's save here, since it drops the data next and no event may run in between that shows
    // a row again.
    if (!DataDrop1->dropFollows())
        files.setRunner(WorkOffThread::run);
    bool entryTableBusy = false;
    // The entry table is back on the selected node's row, and the tree's handlers act again.
    const auto endEntryTable = [&] {
        if (!entryTableBusy)
            return;
        rBusyReturn = false;
        if (QTreeWidgetItem *selected = TreeView1->currentItem())
            m_store->ClientDataSet1->Locate(QStringLiteral("RECID"), NodeRecID(selected));
    };
    // Files saved by another copy since they were loaded: the user decides.
    files.setChangeQuestion([this](const QStringList &changed) {
        const TModalResult answer = MessageDlg(this, DataFiles::changeQuestionText(changed), mtWarning,
                                               mbYes | mbNo | mbCancel, poOwnerFormCenter);
        return answer == mrYes ? DataFiles::DiskChange::Reload
            : answer == mrNo   ? DataFiles::DiskChange::Overwrite
                               : DataFiles::DiskChange::Cancel;
    });
    DataFiles::SaveResult saved = DataFiles::SaveResult::Saved;
    try {
        saved = files.save(m_store->GetModifyFlag(2), m_store->GetModifyFlag(1), [&] {
            entryTableBusy = true;
            rBusyReturn = true;
            renumberEntryTable();
        });
    } catch (const QuilletError &e) {
        endEntryTable();
        rCheckpointOk = false;
        // Past the commit point the save stands (the next start puts it in place); say so.
        const QString text = files.committed()
            ? e.message()
            : QStringLiteral("データを保存できませんでした。変更は保存されずに残っています。\n%1").arg(e.message());
        MessageDlgOnForm(this, text, mtError, poOwnerFormCenter);
        return;
    } catch (...) {
        endEntryTable();
        throw;
    }
    endEntryTable();
    if (saved != DataFiles::SaveResult::Saved) {
        rCheckpointOk = false;
        if (saved == DataFiles::SaveResult::Reload) {
            try {
                InitializeData();
            } catch (const QuilletError &e) {
                MessageDlgOnForm(this, e.message(), mtError, poOwnerFormCenter);
            }
        }
        return;
    }
    // What changed while the files were written stays to be saved; a save refused meanwhile
    // does not make this one fail.
    m_store->SetModifyFlag(0, files.changedDuringSave());
    rCheckpointOk = true;
}

// Renumbers the tree order fields of the entry table from the tree. Only the values that differ
// are written, in place: no row is posted and the cursor does not move, so neither the store's
// rules for a row the user edits (the remembered page, the list items following the cursor) nor
// the bound controls run per row; the controls hear of the change once at the end.
void TFormQuillet3::renumberEntryTable()
{
    TClientDataSet *entries = m_store->ClientDataSet1;
    const TField *recid = m_store->ClientDataSet1RECID;
    const TField *levField = m_store->ClientDataSet1LEV;
    const TField *idxField = m_store->ClientDataSet1IDX;
    const TField *absField = m_store->ClientDataSet1ABSIDX;
    struct Place
    {
        QTreeWidgetItem *node;
        int level;
        int idx;
    };
    std::vector<Place> pending; // depth first, in tree order
    for (int i = TreeView1->topLevelItemCount() - 1; i >= 0; --i)
        pending.push_back({TreeView1->topLevelItem(i), 0, i});
    entries->DisableControls();
    try {
        for (int absIdx = 0; !pending.empty(); ++absIdx) {
            const Place place = pending.back();
            pending.pop_back();
            for (int i = place.node->childCount() - 1; i >= 0; --i)
                pending.push_back({place.node->child(i), place.level + 1, i});
            const qint32 id = NodeRecID(place.node);
            const TClientDataSet::Handle row = id < 0 ? -1 : entries->FindStored(recid, id);
            if (row < 0)
                continue; // no row for this node
            for (const auto &[field, value] : {std::pair {levField, place.level}, std::pair {idxField, place.idx},
                     std::pair {absField, absIdx}}) {
                const std::optional<qint32> stored = entries->StoredInteger(row, field);
                if (!stored || *stored != value)
                    entries->SetStoredValue(row, field, value);
            }
        }
    } catch (...) {
        entries->EnableControls();
        throw;
    }
    entries->EnableControls();
}

void TFormQuillet3::ActionCancelUpdateExecute()
{
    if (!m_store->GetModifyFlag(0))
        return;
    if (MessageDlgOnForm(this, QStringLiteral("変更を破棄します。"), mtConfirmation, poOwnerFormCenter) != mrYes)
        return;
    try {
        InitializeData();
    } catch (const QuilletError &e) {
        MessageDlgOnForm(this, e.message(), mtError, poOwnerFormCenter);
    }
}
