#pragma once

// A data folder whose pair is of one generation: every title and every item name "gen N", so that
// a pair of two saves shows. The store's own load and save, no window.

#include "DataFiles.h"
#include "GenerationPair.h"
#include "QuilletError.h"
#include "TempDir.h"
#include "UnitDataModuleQuillet3.h"

#include <QSet>

class DataFolderTest : public TempDirTest
{
protected:
    static constexpr int kEntries = 5;

    QString folder() const { return tmp.path() + QLatin1Char('/'); }

    // A group and its entries, each entry with two list items.
    static void writeGeneration(const QString &folder, int gen) { writeGenerationPair(folder, gen, kEntries, 2); }

    // A text field's values over every row of a table, filtered or not, in storage order.
    static QStringList columnValues(TClientDataSet *table, TField *field)
    {
        table->SetFiltered(false);
        QStringList values;
        for (int i = 0; i < table->RecordCount(); ++i)
            values << table->FieldValueAt(i, field).toString();
        table->SetFiltered(true);
        return values;
    }

    // The generation a store holds: N when every title and item name is "gen N", -1 for a mix.
    static int generationOf(TDataModuleQuillet3 &store)
    {
        const QStringList titleList = columnValues(store.ClientDataSet1, store.ClientDataSet1TITLE);
        const QStringList nameList = columnValues(store.ClientDataSet2, store.ClientDataSet2ITEMNAME);
        const QSet<QString> titles(titleList.begin(), titleList.end());
        const QSet<QString> names(nameList.begin(), nameList.end());
        if (titles.size() != 1 || titles != names || store.ClientDataSet1->RecordCount() != kEntries + 1)
            return -1;
        return titles.begin()->section(QLatin1Char(' '), 1).toInt();
    }

    // Renames every row of the store to "gen N".
    static void setGeneration(TDataModuleQuillet3 &store, int gen)
    {
        const QString title = QStringLiteral("gen %1").arg(gen);
        TClientDataSet *entries = store.ClientDataSet1;
        TClientDataSet *items = store.ClientDataSet2;
        for (entries->First(); !entries->Eof(); entries->Next()) {
            entries->Edit();
            store.ClientDataSet1TITLE->SetAsString(title);
            entries->Post();
            for (items->First(); !items->Eof(); items->Next()) {
                items->Edit();
                store.ClientDataSet2ITEMNAME->SetAsString(title);
                items->Post();
            }
        }
        store.FlashData(false);
    }

    // The program's own start on a folder: recovery, then the load; what measure finds in the
    // store (by default its generation), or -2 and why.
    static int startOn(const QString &folder, QString *why = nullptr,
                       int (*measure)(TDataModuleQuillet3 &) = &DataFolderTest::generationOf)
    {
        TDataModuleQuillet3 store;
        DataFiles files(store, TableFiles(folder, QStringLiteral("Quillet3.cds")));
        try {
            files.recover();
            files.load(files.tableFiles().list(), files.tableFiles().data());
        } catch (const QuilletError &e) {
            if (why)
                *why = e.message();
            return -2;
        }
        return measure(store);
    }

    int startAndLook() const { return startOn(folder()); }
};
