// The sealed table-file loader against the plain one over any table image: the image sealed under a
// key and loaded as a sealed table file is refused exactly when the same bytes as a plain table file
// are, and what loads holds the same rows; saved sealed again, with only its changes or whole, it
// loads back with those rows.
//
// Input: one byte (bit 0: the list table, else the entry table), then the image's bytes. The seeds
// are the table-file loader's (fuzz_table_file).

#include "FuzzSupport.h"
#include "QuilletError.h"
#include "SealedFile.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>

namespace {

const SealingKey &fuzzKey()
{
    static const SealingKey key
        = SealingKey::derive(QStringLiteral("fuzz"), SealedHeader {1, {1, 8192}, QByteArray(16, '\0')});
    return key;
}

// The rows a table shows, as its XML data packet; empty when it cannot be written.
QByteArray rowsOf(const TClientDataSet *table)
{
    const QString xml = Fuzz::workDir() + QStringLiteral("/rows.xml");
    try {
        table->SaveToXmlFile(xml);
    } catch (const QuilletError &) {
        return {};
    }
    return Fuzz::readFile(xml);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const bool listTable = in.flag();
    const QByteArray image = in.rest();
    const QString plain = Fuzz::workDir() + QStringLiteral("/plain.cds");
    const QString sealed = Fuzz::workDir() + QStringLiteral("/sealed.cds");
    Fuzz::writeFile(plain, image);
    Fuzz::writeFile(sealed, SealedFile::seal(image, fuzzKey()));

    TDataModuleQuillet3 plainStore;
    TDataModuleQuillet3 sealedStore;
    TClientDataSet *plainTable = listTable ? plainStore.ClientDataSet2 : plainStore.ClientDataSet1;
    TClientDataSet *sealedTable = listTable ? sealedStore.ClientDataSet2 : sealedStore.ClientDataSet1;
    // The other table open and empty: the store's rules on a row reach into it.
    for (TDataModuleQuillet3 *store : {&plainStore, &sealedStore})
        (listTable ? store->ClientDataSet1 : store->ClientDataSet2)->CreateDataSet();
    QString plainRefusal;
    QString sealedRefusal;
    try {
        plainTable->LoadFromFile(plain);
    } catch (const QuilletError &e) {
        plainRefusal = e.message();
    }
    try {
        sealedTable->LoadFromSealedFile(sealed, fuzzKey());
    } catch (const QuilletError &e) {
        sealedRefusal = e.message();
        Fuzz::check(!sealedRefusal.isEmpty(), "a refusal without a message");
    }
    Fuzz::check(plainRefusal.isEmpty() == sealedRefusal.isEmpty(),
        "the sealed loader and the plain one disagree about an image",
        plainRefusal + QStringLiteral(" / ") + sealedRefusal);
    if (sealedRefusal.isEmpty()) {
        const QByteArray rows = rowsOf(sealedTable);
        Fuzz::check(rows == rowsOf(plainTable), "the sealed loader read other rows than the plain one");

        // A change saved into the current sealed file, and the same rows saved whole, load back alike.
        try {
            if (!sealedTable->IsEmpty()) {
                sealedTable->First();
                sealedTable->Delete();
            }
        } catch (const QuilletError &) {
            // The store's rules may refuse the change; the rows are saved as they stand.
        }
        const QString changes = Fuzz::workDir() + QStringLiteral("/changes.cds");
        const QString whole = Fuzz::workDir() + QStringLiteral("/whole.cds");
        try {
            sealedTable->SaveToSealedFile(changes, sealed, fuzzKey());
            sealedTable->SaveToSealedFile(whole, QString(), fuzzKey());
        } catch (const QuilletError &e) {
            Fuzz::fail("loaded rows could not be saved sealed", e.message());
        }
        const QByteArray saved = rowsOf(sealedTable);
        for (const QString &file : {changes, whole}) {
            TDataModuleQuillet3 again;
            TClientDataSet *table = listTable ? again.ClientDataSet2 : again.ClientDataSet1;
            try {
                table->LoadFromSealedFile(file, fuzzKey());
            } catch (const QuilletError &e) {
                Fuzz::fail("a sealed save does not load again", e.message());
            }
            Fuzz::check(rowsOf(table) == saved, "a sealed save loads back with other rows");
        }
        QFile::remove(changes);
        QFile::remove(whole);
    }
    QFile::remove(plain);
    QFile::remove(sealed);
    return 0;
}
