#pragma once

#include "UnitDataModuleQuillet3.h"

#include <QString>

// A pair of table files of one generation, for the crash tests: a group and its entries, each
// entry with its list items, every title and item name "gen N", so that a pair of two saves
// shows. folder ends with a separator.
inline void writeGenerationPair(const QString &folder, int gen, int entries, int itemsPerEntry)
{
    TDataModuleQuillet3 dm;
    dm.ClientDataSet2->CreateDataSet();
    dm.ClientDataSet1->CreateDataSet();
    const QString title = QStringLiteral("gen %1").arg(gen);
    int item = 0;
    for (int i = 1; i <= entries + 1; ++i) {
        dm.ClientDataSet1->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(i);
        dm.ClientDataSet1LEV->SetAsInteger(i == 1 ? 0 : 1);
        dm.ClientDataSet1ABSIDX->SetAsInteger(i - 1);
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(i > 1);
        dm.ClientDataSet1TITLE->SetAsString(title);
        dm.ClientDataSet1->Post();
        for (int s = 1; i > 1 && s <= itemsPerEntry; ++s) {
            dm.ClientDataSet2->Insert();
            dm.ClientDataSet2RECID->SetAsInteger(++item);
            dm.ClientDataSet2REFRECID->SetAsInteger(i);
            dm.ClientDataSet2SEQNO->SetAsInteger(s);
            dm.ClientDataSet2ITEMNAME->SetAsString(title);
            dm.ClientDataSet2->Post();
        }
    }
    dm.ClientDataSet2->SaveToFile(folder + QStringLiteral("Quillet3List.cds"));
    dm.ClientDataSet1->SaveToFile(folder + QStringLiteral("Quillet3.cds"));
}
