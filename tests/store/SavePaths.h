#pragma once

// The saving paths that the crash tests kill or cut the power of, each with the state it starts
// from, the save_loop arguments that run it and the check of what the program's start then finds:
// the table save with the backups' rotation, the restore of the backups and the settings save.

#include "DataFolderFixture.h"
#include "DataSealing.h"
#include "ReplacingFileWriter.h"
#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

struct SavePath
{
    const char *name;
    std::function<void(const QString &folder)> prepare;
    std::function<QStringList(const QString &folder)> arguments;
    // What is wrong with the folder after the save was cut short (or completed); empty when nothing is.
    std::function<QString(const QString &folder, bool completed)> check;
};

class SavePathTest : public DataFolderTest
{
protected:
    // The generation of a backup pair, -1 for a mix or an unloadable one, -2 for none.
    static int backupGeneration(const QString &folder)
    {
        const QString data = folder + QStringLiteral("Quillet3.cds.bak");
        const QString list = folder + QStringLiteral("Quillet3List.cds.bak");
        if (!QFile::exists(data) && !QFile::exists(list))
            return -2;
        TDataModuleQuillet3 store;
        DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
        try {
            files.load(list, data);
        } catch (const QuilletError &) {
            return -1;
        }
        return generationOf(store);
    }

    // The password of the sealed pairs (save_loop --seal / --unseal), with small key parameters.
    static QString sealPassword() { return QStringLiteral("crash password"); }

    // A pair's generation as the start with sealPassword() finds it, -1 for a mix, -2 and why when it
    // does not load; sealed tells whether both files are sealed, and a pair of both forms is a mix.
    static int sealedOrPlainGeneration(
        const QString &folder, const QString &list, const QString &data, bool &sealed, QString *why = nullptr)
    {
        TDataModuleQuillet3 store;
        DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
        sealed = DataSealing::isSealed(data);
        if (sealed != DataSealing::isSealed(list))
            return -1;
        try {
            if (sealed)
                store.sealing().setKey(SealingKey::derive(sealPassword(), SealedFile::readHeader(readAll(data), data)));
            files.load(list, data);
        } catch (const QuilletError &e) {
            if (why)
                *why = e.message();
            return -2;
        }
        return generationOf(store);
    }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The import's backups of a pair, as a sync leaves them.
    static QStringList importBackups() { return {"Quillet3.cds.sav", "Quillet3List.cds.sav"}; }

    // The switch between plain and sealed files (DataFiles::rewrite), from a pair of gen 1 in one
    // form with backups of gen 0 and the import's backups, to a pair of gen 2 in the other form with
    // no backup at all: nothing in the old form may stay once the switch is done.
    static SavePath switchOf(const char *name, bool toSealed)
    {
        return {name,
            [toSealed](const QString &folder) {
                writeGeneration(folder, 0);
                if (toSealed) {
                    QFile::rename(folder + "Quillet3.cds", folder + "Quillet3.cds.bak");
                    QFile::rename(folder + "Quillet3List.cds", folder + "Quillet3List.cds.bak");
                    writeGeneration(folder, 1);
                } else {
                    TDataModuleQuillet3 store;
                    DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
                    files.load(files.tableFiles().list(), files.tableFiles().data());
                    store.sealing().setKey(SealingKey::generate(sealPassword(), SealingParameters {1, 8192}));
                    files.rewrite();
                    setGeneration(store, 1);
                    files.save(true, true);
                }
                QFile::copy(folder + "Quillet3.cds.bak", folder + "Quillet3.cds.sav");
                QFile::copy(folder + "Quillet3List.cds.bak", folder + "Quillet3List.cds.sav");
            },
            [toSealed](const QString &folder) {
                return QStringList {toSealed ? "--seal" : "--unseal", sealPassword(), folder};
            },
            [toSealed](const QString &folder, bool completed) -> QString {
                {
                    TDataModuleQuillet3 store;
                    DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
                    try {
                        files.recover(); // as the start does
                    } catch (const QuilletError &e) {
                        return QStringLiteral("unrecoverable: ") + e.message();
                    }
                }
                bool sealed = false;
                QString why;
                const int gen = sealedOrPlainGeneration(
                    folder, folder + "Quillet3List.cds", folder + "Quillet3.cds", sealed, &why);
                if (gen == -2)
                    return QStringLiteral("unloadable: ") + why;
                if (gen != 2 && (completed || gen != 1))
                    return QStringLiteral("pair of gen %1").arg(gen);
                if (sealed != (toSealed == (gen == 2)))
                    return QStringLiteral("pair of gen %1 %2").arg(gen).arg(sealed ? "sealed" : "plain");
                if (gen == 2) {
                    const QStringList extra = leftovers(folder, {"Quillet3.cds", "Quillet3List.cds"});
                    return extra.isEmpty() ? QString() : QStringLiteral("left after the switch: ") + extra.join(' ');
                }
                bool backupsSealed = false;
                const int backups = sealedOrPlainGeneration(
                    folder, folder + "Quillet3List.cds.bak", folder + "Quillet3.cds.bak", backupsSealed);
                if (backups != 0 || backupsSealed == toSealed)
                    return QStringLiteral("gen 1 with backups of gen %1").arg(backups);
                for (const QString &saved : importBackups()) {
                    if (readAll(folder + saved) != readAll(folder + saved.chopped(4) + ".bak"))
                        return QStringLiteral("gen 1 without its import backup ") + saved;
                }
                const QStringList extra = leftovers(folder, pairAndBackups() + importBackups());
                return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
            }};
    }

    // Names in the folder other than the expected ones.
    static QStringList leftovers(const QString &folder, const QStringList &expected)
    {
        QStringList extra;
        for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!expected.contains(name))
                extra << name;
        }
        return extra;
    }

    static QStringList pairAndBackups()
    {
        return {"Quillet3.cds", "Quillet3List.cds", "Quillet3.cds.bak", "Quillet3List.cds.bak"};
    }

    // After a save that renamed only the first entry-table row and the first list item to "gen N"
    // over a pair of gen 1: N when the two agree and every other row is still gen 1, else -1.
    static int fewRowsGeneration(TDataModuleQuillet3 &store)
    {
        const QStringList titles = columnValues(store.ClientDataSet1, store.ClientDataSet1TITLE);
        const QStringList names = columnValues(store.ClientDataSet2, store.ClientDataSet2ITEMNAME);
        if (titles.size() != kEntries + 1 || names.size() != 2 * kEntries || titles.first() != names.first())
            return -1;
        for (const QStringList &rest : {titles.mid(1), names.mid(1)}) {
            for (const QString &value : rest) {
                if (value != QStringLiteral("gen 1"))
                    return -1;
            }
        }
        return titles.first().section(QLatin1Char(' '), 1).toInt();
    }

    // The table save from gen 1 with the backups of gen 0 to gen 2 with the backups of gen 1, run
    // by save_loop with option, the generation read by measure.
    static SavePath tableSave(const char *name, const char *option, int (*measure)(TDataModuleQuillet3 &))
    {
        return {name,
            [](const QString &folder) {
                writeGeneration(folder, 0);
                QFile::rename(folder + "Quillet3.cds", folder + "Quillet3.cds.bak");
                QFile::rename(folder + "Quillet3List.cds", folder + "Quillet3List.cds.bak");
                writeGeneration(folder, 1);
            },
            [option](const QString &folder) {
                return QStringList {QString::fromLatin1(option), folder};
            },
            [measure](const QString &folder, bool completed) -> QString {
                QString why;
                const int gen = startOn(folder, &why, measure);
                if (gen == -2)
                    return QStringLiteral("unloadable: ") + why;
                if (gen != 2 && (completed || gen != 1))
                    return QStringLiteral("pair of gen %1").arg(gen);
                const int backups = backupGeneration(folder);
                if (backups != gen - 1)
                    return QStringLiteral("gen %1 with backups of gen %2").arg(gen).arg(backups);
                const QStringList extra = leftovers(folder, pairAndBackups());
                return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
            }};
    }

    // Three saves of two rows in one run, from gen 1 with the backups of gen 0: the third writes
    // its rows into the backup the second replaced (the spare). Each kill leaves the pair of the
    // last save done or of the one under way, with the backups of the pair before it.
    static SavePath threeSavesOfTwoRows()
    {
        SavePath path = tableSave("three saves of two rows, the last into the spare", "--thrice-few",
            &SavePathTest::fewRowsGeneration);
        path.check = [](const QString &folder, bool completed) -> QString {
            QString why;
            const int gen = startOn(folder, &why, &SavePathTest::fewRowsGeneration);
            if (gen == -2)
                return QStringLiteral("unloadable: ") + why;
            if (gen < 1 || gen > 4 || (completed && gen != 4))
                return QStringLiteral("pair of gen %1").arg(gen);
            int backups = backupGeneration(folder);
            if (gen > 2) {
                TDataModuleQuillet3 store;
                DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
                files.load(folder + QStringLiteral("Quillet3List.cds.bak"), folder + QStringLiteral("Quillet3.cds.bak"));
                backups = fewRowsGeneration(store);
            }
            if (backups != gen - 1)
                return QStringLiteral("gen %1 with backups of gen %2").arg(gen).arg(backups);
            const QStringList extra = leftovers(folder, pairAndBackups());
            return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
        };
        return path;
    }

    static QList<SavePath> savePaths()
    {

        const QList<SavePath> paths {
            // The whole save, and the save of two rows written into copies of the current files.
            tableSave("table save", "--once", &DataFolderTest::generationOf),
            tableSave("table save of two rows", "--once-few", &SavePathTest::fewRowsGeneration),
            threeSavesOfTwoRows(),
            // The switch to sealed files and back.
            switchOf("switch to sealed files", true),
            switchOf("switch to plain files", false),
            // The restore of the backups of missing files: none or both, the backups kept.
            {"backups' restore",
                [](const QString &folder) {
                    writeGeneration(folder, 1);
                    QFile::rename(folder + "Quillet3.cds", folder + "Quillet3.cds.bak");
                    QFile::rename(folder + "Quillet3List.cds", folder + "Quillet3List.cds.bak");
                },
                [](const QString &folder) {
                    return QStringList {"--restore", folder};
                },
                [](const QString &folder, bool completed) -> QString {
                    QString why;
                    const bool none
                        = !QFile::exists(folder + "Quillet3.cds") && !QFile::exists(folder + "Quillet3List.cds");
                    const int gen = startOn(folder, &why);
                    if (gen == -2)
                        return QStringLiteral("unloadable: ") + why;
                    if (none ? completed : gen != 1)
                        return QStringLiteral("after the restore: pair of gen %1").arg(none ? -3 : gen);
                    if (!none
                        && (!QFile::exists(folder + "Quillet3.cds") || !QFile::exists(folder + "Quillet3List.cds")))
                        return QStringLiteral("one file restored without the other");
                    if (backupGeneration(folder) != 1)
                        return QStringLiteral("backups lost");
                    const QStringList extra = leftovers(folder, pairAndBackups());
                    return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
                }},
            // The settings save: ten keys written one after the other, each a whole new file.
            {"settings save",
                [](const QString &folder) {
                    QFile file(folder + "Quillet3.usi");
                    file.open(QIODevice::WriteOnly);
                    file.write("[KEEP]\na=1\n[GEN]\n");
                    for (int key = 0; key < 10; ++key)
                        file.write(QByteArray::number(key) + "=gen 1\n");
                },
                [](const QString &folder) {
                    return QStringList {"--settings", folder + "Quillet3.usi"};
                },
                [](const QString &folder, bool completed) -> QString {
                    const QString file = folder + "Quillet3.usi";
                    try {
                        const TIniFile ini(file);
                        QString values;
                        for (int key = 0; key < 10; ++key)
                            values += ini.ReadString(QStringLiteral("GEN"), QString::number(key), QString()).right(1);
                        static const QRegularExpression written(QStringLiteral("^2*1*$"));
                        if (!written.match(values).hasMatch() || (completed && values != QStringLiteral("2222222222")))
                            return QStringLiteral("keys of gens ") + values;
                        if (ini.ReadString(QStringLiteral("KEEP"), QStringLiteral("a"), QString())
                            != QStringLiteral("1"))
                            return QStringLiteral("a key of another section lost");
                    } catch (const QuilletError &e) {
                        return QStringLiteral("unreadable: ") + e.message();
                    }
                    ReplacingFileWriter::removeLeftovers(file); // as the start does
                    const QStringList extra = leftovers(folder, {"Quillet3.usi"});
                    return extra.isEmpty() ? QString() : QStringLiteral("left: ") + extra.join(QLatin1Char(' '));
                }},
        };
        return paths;
    }
};
