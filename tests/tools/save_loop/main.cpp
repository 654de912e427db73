// Saves the data in a loop, for the crash test: every round gives every entry-table row (every
// node of the tree) the title "gen N" and every list item the name "gen N", saves both tables
// through the record store's own save, and prints N once the save has returned. N goes on from
// the generation found in the files, so that acknowledged saves can be counted across restarts.
// No window: the data folder is the one given, with the default data file name.
//
// --once: one round, then the program ends (the crash-point test kills it at each file call).
// --once-few: one round that renames only the first entry-table row and the first list item, so
//   that the save writes just those rows into a copy of each file instead of whole new files.
// --thrice-few: three such rounds; the third writes its rows into the backup the second replaced.
// --hold: takes the data folder's save lock, prints "held" and keeps it until its input ends.
// --restore: puts the backups of missing table files in place, as the start does on the user's word.
// --seal PASSWORD: one round written sealed under a new key from PASSWORD, as the switch to sealed
//   files does (DataFiles::rewrite: no backups kept); a sealed pair is opened with PASSWORD.
// --unseal PASSWORD: opens the sealed pair with PASSWORD and writes one round plain, as the switch back.
// --settings FILE: writes the keys "0" to "9" of section "GEN" one by one, each "gen N" with N one
//   above the value of key "0", as the program writes its settings; prints N.

#include "DataFiles.h"
#include "FileLock.h"
#include "QuilletError.h"
#include "TIniFile.h"
#include "TableBackups.h"
#include "UnitDataModuleQuillet3.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool thrice = args.value(0) == QStringLiteral("--thrice-few");
    const bool few = thrice || args.value(0) == QStringLiteral("--once-few");
    const bool seal = args.value(0) == QStringLiteral("--seal");
    const bool unseal = args.value(0) == QStringLiteral("--unseal");
    const bool once = (few && !thrice) || seal || unseal || args.value(0) == QStringLiteral("--once");
    const bool hold = args.value(0) == QStringLiteral("--hold");
    const bool restore = args.value(0) == QStringLiteral("--restore");
    const bool settings = args.value(0) == QStringLiteral("--settings");
    if (once || thrice || hold || restore || settings)
        args.removeFirst();
    const QString password = seal || unseal ? args.value(0) : QString();
    if (seal || unseal)
        args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr,
            "usage: save_loop [--once | --once-few | --thrice-few | --seal PASSWORD | --unseal PASSWORD | --hold | --restore | "
            "--settings FILE] FOLDER\n");
        return 2;
    }
    const auto failed = [](const QuilletError &e) {
        std::fprintf(stderr, "save_loop: %s\n", qPrintable(e.message()));
        return 1;
    };
    if (settings) {
        try {
            TIniFile ini(args.first());
            const QString section = QStringLiteral("GEN");
            const int gen
                = ini.ReadString(section, QStringLiteral("0"), QString()).section(QLatin1Char(' '), 1).toInt() + 1;
            for (int key = 0; key < 10; ++key)
                ini.WriteString(section, QString::number(key), QStringLiteral("gen %1").arg(gen));
            std::printf("%d\n", gen);
        } catch (const QuilletError &e) {
            return failed(e);
        }
        return 0;
    }
    TDataModuleQuillet3 store;
    TClientDataSet *entries = store.ClientDataSet1;
    TClientDataSet *items = store.ClientDataSet2;
    const QString folder = QDir(args.first()).absolutePath() + QLatin1Char('/');
    DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
    if (hold) {
        const FileLock lock = files.tableFiles().lock();
        std::printf("held\n");
        std::fflush(stdout);
        char buffer[64];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) { }
        return 0;
    }
    if (restore) {
        try {
            TableBackups(files.tableFiles()).restore();
        } catch (const QuilletError &e) {
            return failed(e);
        }
        return 0;
    }
    try {
        files.recover();
        if (DataSealing::sealedOnDisk(files.tableFiles()))
            store.sealing().setKey(DataSealing::open(files.tableFiles(), password));
        files.load(files.tableFiles().list(), files.tableFiles().data());
    } catch (const QuilletError &e) {
        std::fprintf(stderr, "save_loop: %s\n", qPrintable(e.message()));
        return 1;
    }
    store.SetModifyFlag(0, false);

    entries->First();
    int gen = entries->IsEmpty() ? 0 : store.ClientDataSet1TITLE->AsString().section(QLatin1Char(' '), 1).toInt();
    ++gen;
    for (int round = 1;; ++round, ++gen) {
        const QString title = QStringLiteral("gen %1").arg(gen);
        // Each move of the entry table shows that entry's list items.
        for (entries->First(); !entries->Eof(); entries->Next()) {
            entries->Edit();
            store.ClientDataSet1TITLE->SetAsString(title);
            entries->Post();
            if (few)
                break;
            for (items->First(); !items->Eof(); items->Next()) {
                items->Edit();
                store.ClientDataSet2ITEMNAME->SetAsString(title);
                items->Post();
            }
        }
        if (few) {
            // The first row is a group without items: the first item is renamed through its entry.
            entries->Next();
            items->First();
            items->Edit();
            store.ClientDataSet2ITEMNAME->SetAsString(title);
            items->Post();
        }
        try {
            store.FlashData(false);
            if (seal) {
                // Small parameters: the crash tests run this once per point.
                store.sealing().setKey(SealingKey::generate(password, SealingParameters {1, 8192}));
                files.rewrite();
            } else if (unseal) {
                store.sealing().clear();
                files.rewrite();
            } else {
                files.save(store.GetModifyFlag(2), store.GetModifyFlag(1));
            }
        } catch (const QuilletError &e) {
            std::fprintf(stderr, "save_loop: %s\n", qPrintable(e.message()));
            return 1;
        }
        store.SetModifyFlag(0, false);
        std::printf("%d\n", gen);
        std::fflush(stdout);
        if (once || (thrice && round == 3))
            return 0;
    }
}
