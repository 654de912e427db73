// What writers killed on the way leave beside a file: the next start removes the temporary files
// of dead writers only, never one a live writer (another copy of the program) still holds.

#include "ReplacingFileWriter.h"
#include "TempDir.h"

#include <QFile>
#include <QProcess>

namespace {

void touch(const QString &file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[OPTIONS]\n");
}

} // namespace

class Leftovers : public TempDirTest
{
};

TEST_F(Leftovers, OnlyTheTemporaryFilesOfDeadWritersAreRemoved)
{
    const QString target = path(QStringLiteral("Quillet3.usi"));
    touch(target);
    touch(path(QStringLiteral(".Quillet3.usi.a1B2c3"))); // a killed writer's
    touch(path(QStringLiteral(".Quillet3.usi.d4E5f6"))); // a live writer's, held below
    touch(path(QStringLiteral(".Quillet3.usi.longer-name"))); // not one of ours
    touch(path(QStringLiteral(".Other.usi.a1B2c3")));

    // A live writer in another process: it holds its temporary file's lock.
    QProcess writer;
    writer.start(QStringLiteral("flock"),
        {path(QStringLiteral(".Quillet3.usi.d4E5f6")), QStringLiteral("-c"), QStringLiteral("echo held; cat")});
    ASSERT_TRUE(writer.waitForReadyRead(30000));
    ASSERT_EQ(writer.readLine().trimmed(), "held");

    ReplacingFileWriter::removeLeftovers(target);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList {".Other.usi.a1B2c3", ".Quillet3.usi.d4E5f6", ".Quillet3.usi.longer-name", "Quillet3.usi"}));

    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(30000));
    ReplacingFileWriter::removeLeftovers(target);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral(".Quillet3.usi.d4E5f6"))));
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(Leftovers, AWritersOwnTemporaryFileStaysWhileItWrites)
{
    const QString target = path(QStringLiteral("Quillet3.usi"));
    ReplacingFileWriter writer(target);
    writer.write("[OPTIONS]\n");
    ReplacingFileWriter::removeLeftovers(target); // another copy's start, meanwhile
    writer.commit();
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"Quillet3.usi"});
}
