// Several files of one folder replaced as one step: after a crash at any moment, recover() leaves
// all of them as before the save or all as after it.

#include "FileGroupSave.h"
#include "QuilletError.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// Creates the file or replaces its whole content. The ASSERT leaves only this helper, so after a
// failed open the calling test still runs on. The bytes reach the file when f closes at the end of
// the scope.
void write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing file gives "(none)" and an empty one gives "", so a comparison can tell the two apart.
QByteArray read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

} // namespace

class FileGroupSaveTest : public TempDirTest
{
protected:
    // Each triple is the file, its backup and its new version. An empty third name means that file
    // has no new version in this save.
    FileGroupSave group(bool withTemps = true) const
    {
        return FileGroupSave(path("a.commit"),
                             { { path("a"), path("a.bak"), withTemps ? path("a.tmp") : QString() },
                               { path("b"), path("b.bak"), withTemps ? path("b.tmp") : QString() } });
    }
    // The files as "name=content", in name order.
    QStringList state() const
    {
        // Lists the whole folder and not just a and b, so a leftover a.tmp, a.bak.new or a.commit
        // makes a comparison fail too.
        QStringList out;
        for (const QString &name : QDir(tmp.path()).entryList(QDir::Files, QDir::Name))
            out << name + QLatin1Char('=') + QString::fromUtf8(read(path(name)));
        return out;
    }
    // Content numbers are generations: a1 is current and a0 its backup, so a save of a2 must end
    // with a2 and a1.
    void oldGeneration()
    {
        write(path("a"), "a1");
        write(path("b"), "b1");
        write(path("a.bak"), "a0");
        write(path("b.bak"), "b0");
    }
};

TEST_F(FileGroupSaveTest, CommitPutsEveryFileInPlaceAndTheOldOnesAsBackups)
{
    oldGeneration();
    write(path("a.tmp"), "a2");
    write(path("b.tmp"), "b2");
    group().commit();
    EXPECT_EQ(state(), (QStringList { "a=a2", "a.bak=a1", "b=b2", "b.bak=b1" }));

    // A file without a new version keeps its content, and its backup is that content too.
    write(path("a.tmp"), "a3");
    // b.bak goes from b1 to b2 although b itself is unchanged. That way both backups show the
    // group as it stood just before this save.
    FileGroupSave({ path("a.commit"), { { path("a"), path("a.bak"), path("a.tmp") }, { path("b"), path("b.bak"), QString() } } }).commit();
    EXPECT_EQ(state(), (QStringList { "a=a3", "a.bak=a2", "b=b2", "b.bak=b2" }));
}

TEST_F(FileGroupSaveTest, ASaveWithoutTheFilesKeepsTheirBackups)
{
    // The files were moved away or lost: their backups may be all the user has left.
    write(path("a.bak"), "a0");
    write(path("b.bak"), "b0");
    write(path("a.tmp"), "a1");
    write(path("b.tmp"), "b1");
    group().commit();
    EXPECT_EQ(state(), (QStringList { "a=a1", "a.bak=a0", "b=b1", "b.bak=b0" }));

    // The next save has files to put in their place.
    write(path("a.tmp"), "a2");
    write(path("b.tmp"), "b2");
    group().commit();
    EXPECT_EQ(state(), (QStringList { "a=a2", "a.bak=a1", "b=b2", "b.bak=b1" }));
}

TEST_F(FileGroupSaveTest, WithoutACommitRecordRecoverUndoesTheSave)
{
    oldGeneration();
    write(path("a.tmp"), "a2");
    write(path("b.tmp"), "partial");
    write(path("a.bak.new"), "a1");
    // The record still has its temporary name, so the save does not count as committed. a.tmp is
    // complete, yet it must go as well, or a would be newer than b.
    write(path("a.commit.new"), "Quillet commit 1\nrename\ta.tmp\t"); // the record, cut short
    group().recover();
    EXPECT_EQ(state(), (QStringList { "a=a1", "a.bak=a0", "b=b1", "b.bak=b0" }));
}

TEST_F(FileGroupSaveTest, WithACommitRecordRecoverFinishesTheSaveFromWhereverItStopped)
{
    // Backups are renamed before the new files, with names relative to the folder and tabs between
    // the fields.
    const QByteArray record = "Quillet commit 1\n"
                              "rename\ta.bak.new\ta.bak\n"
                              "rename\tb.bak.new\tb.bak\n"
                              "rename\ta.tmp\ta\n"
                              "rename\tb.tmp\tb\n"
                              "end\n";
    // Each state a crash after the commit point can leave: 0 to 4 of the renames done.
    for (int done = 0; done <= 4; ++done) {
        SCOPED_TRACE(done);
        for (const QString &name : QDir(tmp.path()).entryList(QDir::Files))
            QFile::remove(path(name));
        write(path("a.bak"), "a0");
        write(path("b.bak"), "b0");
        // With done at 3, a.bak, b.bak and a are final, while b.tmp still waits beside the old b.
        // recover() must then pass over three renames whose source is gone and do the last one.
        write(path(done > 0 ? "a.bak" : "a.bak.new"), "a1");
        write(path(done > 1 ? "b.bak" : "b.bak.new"), "b1");
        write(path(done > 2 ? "a" : "a.tmp"), "a2");
        if (done <= 2)
            write(path("a"), "a1");
        write(path(done > 3 ? "b" : "b.tmp"), "b2");
        if (done <= 3)
            write(path("b"), "b1");
        write(path("a.commit"), record);
        group().recover();
        EXPECT_EQ(state(), (QStringList { "a=a2", "a.bak=a1", "b=b2", "b.bak=b1" }));
    }
}

TEST_F(FileGroupSaveTest, ARecordThatIsNotOursChangesNothing)
{
    oldGeneration();
    write(path("a.tmp"), "a2");
    const QList<QByteArray> records {
        "Quillet commit 1\nrename\ta.tmp\ta\n",                       // no end line
        "Quillet commit 1\nrename\t../elsewhere\ta\nend\n",            // a file outside the group
        "Quillet commit 1\nrename\ta.tmp\tother\nend\n",               // a name outside the group
        "something else\nend\n",
    };
    for (const QByteArray &record : records) {
        write(path("a.commit"), record);
        // Taken after the record is written, so the refused record itself must stay in the folder
        // as well.
        const QStringList before = state();
        try {
            group().recover();
            ADD_FAILURE() << record.constData();
        } catch (const QuilletError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("a.commit"))) << e.what();
        }
        EXPECT_EQ(state(), before) << record.constData();
    }
}

TEST_F(FileGroupSaveTest, BackupsArePrivateCopiesOfFilesOthersCouldRead)
{
    // With a umask of 0 no permission bits are masked away, so the 0600 found below must come from
    // the save and not from the user's settings.
    const mode_t saved = ::umask(0);
    write(path("a"), "a1");
    ASSERT_EQ(::chmod(QFile::encodeName(path("a")).constData(), 0644), 0);
    write(path("a.tmp"), "a2");
    ASSERT_EQ(::chmod(QFile::encodeName(path("a.tmp")).constData(), 0600), 0);
    FileGroupSave(path("a.commit"), { { path("a"), path("a.bak"), path("a.tmp") } }).commit();
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("a.bak")).constData(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read(path("a.bak")), "a1");
}
