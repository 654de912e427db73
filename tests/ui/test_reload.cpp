// 更新を破棄 reads both files off the GUI thread: meanwhile the window goes on and the store keeps
// what it showed, what would act on the data is refused, and afterwards the window shows what a
// start on the same files shows. A file that cannot be read is reported as at a start.

#include "UiFixture.h"
#include "WorkOffThread.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <functional>

namespace {

const QString kBusy = WorkOffThread::busyText();

} // namespace

class Reload : public ShownSmallTreeTest
{
protected:
    // Renames E1 and discards the change; during runs from the event loop while the files are read.
    void discardAfterRename(const std::function<void()> &during)
    {
        select(QStringLiteral("E1"));
        QString title = QStringLiteral("changed");
        form->TreeView1Edited(form->TreeView1->currentItem(), title); // as the in-place rename ends
        form->TreeView1->currentItem()->setText(0, title);
        DialogService::script().clear();
        DialogService::script().queueAnswer(mrYes); // "変更を破棄します。"
        // Posted before the files are read: delivered by the loop that waits for them.
        QTimer::singleShot(0, qApp, during);
        form->ActionCancelUpdate->trigger();
    }

    // The selected entry's list items as the window has them.
    QStringList shownItems() const
    {
        QStringList names;
        for (int i = 0; i < store->ClientDataSet2->RecordCount(); ++i)
            names << store->ClientDataSet2->FieldValueAt(i, store->ClientDataSet2ITEMNAME).toString();
        return names;
    }
};

TEST_F(Reload, TheWindowGoesOnWhileTheFilesAreReadAndThenShowsWhatAStartShows)
{
    bool busy = false;
    QString treeMeanwhile;
    QString storeMeanwhile;
    discardAfterRename([&] {
        busy = WorkOffThread::busy();
        treeMeanwhile = form->TreeView1->currentItem()->text(0);
        storeMeanwhile = store->ClientDataSet1TITLE->AsString();
    });
    EXPECT_TRUE(busy) << "the files were read before the event loop went on";
    EXPECT_EQ(treeMeanwhile, QStringLiteral("changed"));
    EXPECT_EQ(storeMeanwhile, QStringLiteral("changed")) << "the store keeps its rows until the new ones are in";
    EXPECT_FALSE(WorkOffThread::busy());

    const QStringList shape = treeShape();
    EXPECT_EQ(shape, (QStringList {"G(0)", "E1(1)", "E2(1)", "H(0)"}));
    EXPECT_FALSE(store->GetModifyFlag(0));
    select(QStringLiteral("E2"));
    const QStringList items = shownItems();
    EXPECT_EQ(items, (QStringList {"E2-1", "E2-2"}));
    form->ActionAddGroupNode->trigger();
    const qint32 added = store->ClientDataSet1RECID->AsInteger();

    start();
    EXPECT_EQ(treeShape(), shape);
    select(QStringLiteral("E2"));
    EXPECT_EQ(shownItems(), items);
    form->ActionAddGroupNode->trigger();
    EXPECT_EQ(store->ClientDataSet1RECID->AsInteger(), added) << "the identifier counters as at a start";
}

TEST_F(Reload, ASaveOrASecondDiscardWhileTheFilesAreReadIsRefused)
{
    const QByteArray before = readBytes(data());
    bool saved = true;
    discardAfterRename([&] {
        form->ActionCheckpoint->trigger();
        saved = form->LastCheckpointSucceeded();
        DialogService::script().queueAnswer(mrYes); // the second "変更を破棄します。"
        form->ActionCancelUpdate->trigger();
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(shownTexts().count(kBusy), 2) << shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readBytes(data()), before) << "nothing written";
    EXPECT_EQ(treeShape(), (QStringList {"G(0)", "E1(1)", "E2(1)", "H(0)"}));
    EXPECT_FALSE(store->GetModifyFlag(0));

    // Afterwards both work again.
    select(QStringLiteral("H"));
    store->ClientDataSet1->Edit();
    store->ClientDataSet1TITLE->SetAsString(QStringLiteral("H2"));
    store->ClientDataSet1->Post();
    form->ActionCheckpoint->trigger();
    EXPECT_TRUE(form->LastCheckpointSucceeded());
}

TEST_F(Reload, AFileDamagedSinceTheStartIsNamedAndNeverOverwritten)
{
    QByteArray damaged = readBytes(data());
    damaged.truncate(damaged.size() / 2);
    {
        QFile f(data());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    discardAfterRename([] {});
    const QStringList texts = shownTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().contains(QDir::toNativeSeparators(data()))) << texts.last().toStdString();
    EXPECT_TRUE(texts.last().contains(QStringLiteral("途中で切れています"))) << texts.last().toStdString();
    EXPECT_FALSE(form->SaveBlockedReason().isEmpty());
    EXPECT_TRUE(form->NodesInOrder().isEmpty()) << "nothing of the refused file is shown";

    form->ActionAddGroupNode->trigger();
    form->ActionCheckpoint->trigger();
    EXPECT_FALSE(form->LastCheckpointSucceeded());
    EXPECT_EQ(readBytes(data()), damaged);
}
