// The save writes and commits the files off the GUI thread from snapshots of the tables: meanwhile
// the window goes on and what would act on the data is refused, afterwards the files hold what the
// tables held, and a failure on the way is told as ever and keeps the changes.

#include "DataDrop.h"
#include "DataSealing.h"
#include "UiFixture.h"
#include "WorkOffThread.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <functional>
#include <utility>

class SaveWork : public ShownSmallTreeTest
{
protected:
    // Renames E1 and adds an entry to G, both unsaved.
    void change()
    {
        select(QStringLiteral("E1"));
        QString title = QStringLiteral("renamed");
        form->TreeView1Edited(form->TreeView1->currentItem(), title); // as the in-place rename ends
        form->TreeView1->currentItem()->setText(0, title);
        select(QStringLiteral("G"));
        form->ActionAddEntryNode->trigger();
        ASSERT_TRUE(store->GetModifyFlag(0));
    }

    // Saves; during runs from the event loop while the files are written.
    bool save(const std::function<void()> &during = {})
    {
        DialogService::script().clear();
        if (during)
            QTimer::singleShot(0, qApp, during); // delivered by the loop that waits for the writing
        form->ActionCheckpoint->trigger();
        return form->LastCheckpointSucceeded();
    }
};

TEST_F(SaveWork, TheWindowGoesOnWhileTheFilesAreWrittenAndTheyHoldWhatTheTablesHeld)
{
    change();
    const QStringList shape = treeShape();
    bool busy = false;
    bool secondSaved = true;
    QString storeMeanwhile;
    const bool saved = save([&] {
        busy = WorkOffThread::busy();
        storeMeanwhile = store->ClientDataSet1TITLE->AsString();
        form->ActionCheckpoint->trigger(); // a second save
        secondSaved = form->LastCheckpointSucceeded();
        DialogService::script().queueAnswer(mrYes); // "変更を破棄します。"
        form->ActionCancelUpdate->trigger();
    });
    EXPECT_TRUE(busy) << "the files were written before the event loop went on";
    EXPECT_FALSE(storeMeanwhile.isEmpty());
    EXPECT_FALSE(secondSaved);
    EXPECT_EQ(shownTexts().count(WorkOffThread::busyText()), 2) << "the second save and the discard are refused";
    EXPECT_TRUE(saved) << "a save refused meanwhile does not fail this one";
    EXPECT_FALSE(store->GetModifyFlag(0));
    EXPECT_FALSE(WorkOffThread::busy());
    EXPECT_EQ(treeShape(), shape);

    // The next save starts from the files now in place, and a start reads what was saved.
    select(QStringLiteral("H"));
    store->ClientDataSet1->Edit();
    store->ClientDataSet1TITLE->SetAsString(QStringLiteral("H2"));
    store->ClientDataSet1->Post();
    ASSERT_TRUE(save());
    EXPECT_TRUE(store->ClientDataSet1->LastSaveWroteChangesOnly());
    QStringList expected = shape;
    expected.replaceInStrings(QStringLiteral("H(0)"), QStringLiteral("H2(0)"));
    start();
    EXPECT_EQ(treeShape(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("renamed(1)")));
    select(QStringLiteral("E2"));
    EXPECT_EQ(store->ClientDataSet2->RecordCount(), 2) << "the list items were kept";
}

TEST_F(SaveWork, AFailureWhileTheFilesAreWrittenIsToldAndKeepsTheChanges)
{
    change();
    const QByteArray before = readBytes(data());
    // A folder where the save's temporary file goes: it cannot be created.
    const QString blocked = path(QStringLiteral("Quillet3Temp.cds"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    EXPECT_FALSE(save());
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts().first().startsWith(
        QStringLiteral("データを保存できませんでした。変更は保存されずに残っています。\n")))
        << shownTexts().first().toStdString();
    EXPECT_TRUE(shownTexts().first().contains(QStringLiteral("Quillet3Temp.cds")));
    EXPECT_TRUE(store->GetModifyFlag(0));
    EXPECT_EQ(readBytes(data()), before);
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral(".commit")));

    // Once the way is free, the same changes are saved.
    ASSERT_TRUE(QDir(blocked).removeRecursively());
    const QStringList shape = treeShape();
    EXPECT_TRUE(save());
    EXPECT_FALSE(store->GetModifyFlag(0));
    start();
    EXPECT_EQ(treeShape(), shape);
}

TEST_F(SaveWork, SealedDataIsWrittenOffTheThreadTooExceptByTheLocksSaveThatTheDropFollows)
{
    store->pWakeupPass = store->pEncryptStr(QStringLiteral("open sesame"));
    store->sealing().setKey(SealingKey::generate(QStringLiteral("open sesame"), {1, 8192}));
    for (const bool dropFollows : {false, true}) {
        select(QStringLiteral("G"));
        form->ActionAddEntryNode->trigger();
        ASSERT_TRUE(store->GetModifyFlag(0));
        bool busy = false;
        form->DataDrop1->setDropFollows(dropFollows);
        const bool saved = save([&] { busy = WorkOffThread::busy(); });
        form->DataDrop1->setDropFollows(false);
        ASSERT_TRUE(saved) << dropFollows;
        EXPECT_EQ(busy, !dropFollows) << "the loop went on during the save: " << busy;
        EXPECT_TRUE(DataSealing::isSealed(data())) << dropFollows;
    }
}

// Saves in a row keep the backup each replaced, for the next to write only its changes into; once
// the window is gone nothing of them is left beside the pair and its backups.
TEST_F(SaveWork, TheFilesKeptForTheNextSavesGoWithTheWindow)
{
    QString shown = QStringLiteral("H");
    for (const QString &title : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        select(std::exchange(shown, title));
        QString renamed = title;
        form->TreeView1Edited(form->TreeView1->currentItem(), renamed);
        form->TreeView1->currentItem()->setText(0, renamed);
        ASSERT_TRUE(save()) << title.toStdString();
    }
    const auto names = [&] { return QDir(tmp.path()).entryList({QStringLiteral("Quillet3*")}, QDir::Files, QDir::Name); };
    EXPECT_TRUE(names().contains(QStringLiteral("Quillet3Spare.cds"))) << names().join(' ').toStdString();
    form.reset();
    EXPECT_EQ(names(), (QStringList {"Quillet3.cds", "Quillet3.cds.bak", "Quillet3List.cds", "Quillet3List.cds.bak"}));
}
