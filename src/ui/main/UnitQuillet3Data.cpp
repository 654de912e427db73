// The main window's data: loading both tables and building the tree (InitializeData), writing
// changed tables back through their temporary files and one backup generation
// (ActionCheckpointExecute), and discarding changes (ActionCancelUpdateExecute).
//
// Files, all in the data folder unless noted:
//   data file            pDatFile                       Quillet3.cds
//   list file            extension -> "List.cds"        Quillet3List.cds
//   temporary files      extension -> "Temp.cds" / "TempList.cds"
//   backups              data or list file + ".bak"
//   sample files         in the program folder: Quillet3Sample.cds, Quillet3ListSample.cds

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "DurableFile.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <cerrno>
#include <unistd.h>

namespace {

const QString kEntryFilter = QStringLiteral("RECID>=0");

// Replaces the part from the last "." on; a name without "." gets the text appended.
QString replaceExtension(const QString &fileName, const QString &extension)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

QString TFormQuillet3::DataFileName() const
{
    return pDatPath + pDatFile;
}

QString TFormQuillet3::ListFileName() const
{
    return pDatPath + replaceExtension(pDatFile, QStringLiteral("List.cds"));
}

QString TFormQuillet3::TempDataFileName() const
{
    return pDatPath + replaceExtension(pDatFile, QStringLiteral("Temp.cds"));
}

QString TFormQuillet3::TempListFileName() const
{
    return pDatPath + replaceExtension(pDatFile, QStringLiteral("TempList.cds"));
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
    TClientDataSet *entries = m_store->ClientDataSet1;
    TClientDataSet *items = m_store->ClientDataSet2;
    rBusyReturn = true;
    pSampleData = false;
    try {
        if (!QFileInfo::exists(DataFileName()))
            pSampleData = MessageDlgOnForm(this, QStringLiteral("サンプルデータを表示しますか？"), mtConfirmation,
                                           poScreenCenter)
                == mrYes;
        const QString dataFile = pSampleData ? SampleDataFileName() : DataFileName();
        const QString listFile = pSampleData ? SampleListFileName() : ListFileName();

        // The list items first: the entry table's first move filters them.
        if (QFileInfo::exists(listFile))
            items->LoadFromFile(listFile);
        else
            items->CreateDataSet();
        m_store->RecID2->ResetID(items->MaxIntegerOf(m_store->ClientDataSet2RECID).value_or(0));
        items->SetIndexFieldNames(QStringLiteral("SEQNO"));

        if (QFileInfo::exists(dataFile))
            entries->LoadFromFile(dataFile);
        else
            entries->CreateDataSet();
        entries->SetIndexFieldNames(QStringLiteral("RECID"));
        entries->SetFiltered(false);
        entries->First();
        if (!entries->IsEmpty() && m_store->ClientDataSet1RECID->AsInteger() < 0)
            m_store->pWakeupPass = m_store->ClientDataSet1PASSWORD->AsString();
        else
            m_store->pWakeupPass.clear();
        entries->SetFilter(kEntryFilter);
        entries->SetFiltered(true);
        m_store->RecID1->ResetID(std::max(0, entries->MaxIntegerOf(m_store->ClientDataSet1RECID).value_or(0)));
        rSaveBlocked.clear();
    } catch (const QuilletError &e) {
        // Never let a later save rotate or overwrite a file that could not be read: the user's
        // data may still be in it or in its backup.
        if (!pSampleData) {
            rSaveBlocked = QStringLiteral("%1\nこのファイルとバックアップ「%2」はそのまま残してあります。この実行中はデータを保存しません。")
                               .arg(e.message(), native(DataFileName() + QStringLiteral(".bak")));
        }
        items->CreateDataSet();
        entries->CreateDataSet();
        entries->SetFilter(kEntryFilter);
        entries->SetFiltered(true);
        TreeView1->clear();
        rBusyReturn = false;
        m_store->SetModifyFlag(0, false);
        throw QuilletError(rSaveBlocked.isEmpty() ? e.message() : rSaveBlocked);
    } catch (...) {
        rBusyReturn = false;
        throw;
    }

    QTreeWidgetItem *recovered = nullptr;
    try {
        TreeView1->clear();
        entries->SetIndexFieldNames(QStringLiteral("ABSIDX"));
        buildTree();
        for (QTreeWidgetItem *node : NodesInOrder()) {
            if (NodeRecID(node) == pRecoverRecID) {
                recovered = node;
                break;
            }
        }
        entries->SetIndexFieldNames(QStringLiteral("RECID"));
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
}

// Builds the tree from the rows in ABSIDX order and their LEV. The rows are read where they
// stand, without moving the cursor: a walk with the cursor would run the store's scroll rules
// on every row.
void TFormQuillet3::buildTree()
{
    TClientDataSet *entries = m_store->ClientDataSet1;
    const TField *recid = m_store->ClientDataSet1RECID;
    const TField *title = m_store->ClientDataSet1TITLE;
    const TField *lev = m_store->ClientDataSet1LEV;
    QTreeWidgetItem *last = nullptr;
    int lastLevel = 0;
    QList<QTreeWidgetItem *> topLevel;
    const int rows = entries->RecordCount();
    for (int i = 0; i < rows; ++i) {
        const qint32 id = entries->FieldValueAt(i, recid).toInt();
        if (id < 0)
            continue;
        const int level = entries->FieldValueAt(i, lev).toInt();
        auto *node = new QTreeWidgetItem(QStringList { entries->FieldValueAt(i, title).toString() });
        node->setData(0, Qt::UserRole, id);
        node->setFlags(node->flags() | Qt::ItemIsEditable); // renamed in place
        if (!last) {
            topLevel.append(node);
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
                topLevel.append(node);
            }
            lastLevel = pLevel;
        }
        last = node;
    }
    TreeView1->addTopLevelItems(topLevel);
}

// ---------------------------------------------------------------- saving

// Puts the freshly written temporary file in place of the target, keeping the target's previous
// content as the backup. The target always exists complete: the backup is made as a second name
// of the old file (or a flushed copy) before the new file is renamed over the target.
void TFormQuillet3::rotateTableFile(const QString &target, const QString &temp)
{
    const QString backup = target + QStringLiteral(".bak");
    if (QFileInfo::exists(target)) {
        const QString nextBackup = backup + QStringLiteral(".new");
        QFile::remove(nextBackup);
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(nextBackup).constData()) != 0) {
            if (!QFile::copy(target, nextBackup))
                throw QuilletError(QStringLiteral("バックアップ「%1」を作成できません。").arg(native(backup)));
            QFile::setPermissions(nextBackup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            DurableFile::syncFile(nextBackup);
        }
        DurableFile::replace(nextBackup, backup);
    }
    DurableFile::replace(temp, target);
}

void TFormQuillet3::ActionCheckpointExecute()
{
    rCheckpointOk = true;
    if (!m_store->GetModifyFlag(0))
        return;
    TClientDataSet *items = m_store->ClientDataSet2;
    try {
        m_store->FlashData(false);
    } catch (const QuilletError &e) {
        rCheckpointOk = false;
        MessageDlgOnForm(this, e.message(), mtError, poOwnerFormCenter);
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

    // A failure keeps the unsaved changes and their modified mark, so the user can save again.
    try {
        if (m_store->GetModifyFlag(2)) {
            items->DisableControls();
            try {
                items->MergeChangeLog();
                items->SaveToFile(TempListFileName());
                rotateTableFile(ListFileName(), TempListFileName());
            } catch (...) {
                items->EnableControls();
                throw;
            }
            items->EnableControls();
            m_store->SetModifyFlag(2, false);
        }
        if (m_store->GetModifyFlag(1))
            saveEntryTable();
    } catch (const QuilletError &e) {
        rCheckpointOk = false;
        QFile::remove(TempListFileName());
        QFile::remove(TempDataFileName());
        MessageDlgOnForm(this, QStringLiteral("データを保存できませんでした。変更は保存されずに残っています。\n%1").arg(e.message()),
                         mtError, poOwnerFormCenter);
        return;
    }
    m_store->SetModifyFlag(0, false);
}

void TFormQuillet3::saveEntryTable()
{
    TClientDataSet *entries = m_store->ClientDataSet1;
    rBusyReturn = true;
    const auto restore = [&] {
        if (!entries->Filtered() || entries->Filter() != kEntryFilter) {
            entries->SetFilter(kEntryFilter);
            entries->SetFiltered(true);
        }
        rBusyReturn = false;
        if (QTreeWidgetItem *selected = TreeView1->currentItem())
            entries->Locate(QStringLiteral("RECID"), NodeRecID(selected));
    };
    try {
        // Renumber: rows whose place in the tree is unchanged are left alone; they are compared
        // without moving the cursor, so the store's scroll rules run only for the rows edited.
        const QList<QTreeWidgetItem *> nodes = NodesInOrder();
        for (int absIdx = 0; absIdx < nodes.size(); ++absIdx) {
            QTreeWidgetItem *node = nodes[absIdx];
            const qint32 id = NodeRecID(node);
            int level = 0;
            for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
                ++level;
            const int idx = node->parent() ? node->parent()->indexOfChild(node) : TreeView1->indexOfTopLevelItem(node);
            const auto stored = [&](const char *field) {
                return entries->Lookup(QStringLiteral("RECID"), id, QString::fromLatin1(field));
            };
            if (!stored("RECID").isValid())
                continue; // no row for this node
            const QVariant lev = stored("LEV"), idxValue = stored("IDX"), absValue = stored("ABSIDX");
            if (lev.isValid() && lev.toInt() == level && idxValue.isValid() && idxValue.toInt() == idx
                && absValue.isValid() && absValue.toInt() == absIdx)
                continue;
            if (!entries->Locate(QStringLiteral("RECID"), id))
                continue;
            entries->Edit();
            m_store->ClientDataSet1LEV->SetAsInteger(level);
            m_store->ClientDataSet1IDX->SetAsInteger(idx);
            m_store->ClientDataSet1ABSIDX->SetAsInteger(absIdx);
            entries->Post();
        }

        // The startup-password row.
        entries->SetFiltered(false);
        entries->First();
        const bool hasWakeRow = !entries->IsEmpty() && m_store->ClientDataSet1RECID->AsInteger() < 0;
        if (!m_store->pWakeupPass.isEmpty()) {
            if (hasWakeRow) {
                if (m_store->ClientDataSet1PASSWORD->AsString() != m_store->pWakeupPass)
                    entries->Edit();
            } else {
                entries->Insert();
                m_store->ClientDataSet1RECID->SetAsInteger(-1);
            }
            if (entries->State() == TDataSetState::dsEdit || entries->State() == TDataSetState::dsInsert) {
                // Already cipher text: stored as it is, not through the field's set-text rule.
                m_store->ClientDataSet1PASSWORD->SetAsString(m_store->pWakeupPass);
                entries->Post();
            }
        } else if (hasWakeRow) {
            entries->Delete();
        }

        entries->MergeChangeLog();
        entries->SaveToFile(TempDataFileName());
        rotateTableFile(DataFileName(), TempDataFileName());
    } catch (...) {
        if (entries->State() != TDataSetState::dsBrowse)
            entries->Cancel();
        restore();
        throw;
    }
    restore();
    m_store->SetModifyFlag(1, false);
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
