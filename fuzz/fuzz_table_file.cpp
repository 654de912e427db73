// The table-file loader over any file contents: a damaged or hostile data file or list file is
// refused with an error, or loads and can be used, saved and loaded again.
//
// Input: one byte (bit 0: the list file, else the data file), then the file's bytes.

#include "FuzzStore.h"
#include "FuzzSupport.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const bool listFile = in.flag();
    const QString file = Fuzz::workDir() + QStringLiteral("/table.cds");
    Fuzz::writeFile(file, in.rest());
    const QString none = Fuzz::workDir() + QStringLiteral("/missing.cds");

    TDataModuleQuillet3 dm;
    if (Fuzz::openTables(dm, listFile ? none : file, listFile ? file : none))
        Fuzz::useTables(dm);
    QFile::remove(file);
    return 0;
}
