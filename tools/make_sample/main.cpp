// make_sample: builds the two sample files that ship beside the program from their readable source.
//
//   make_sample <sample-data.txt> <Quillet3Sample.cds> <Quillet3ListSample.cds>
//
// A fault in the source is reported as "<source>:<line>: <message>" and nothing is written.

#include "QuilletError.h"
#include "SampleSource.h"
#include "SampleWriter.h"
#include "UnitDataModuleQuillet3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdio>

namespace {

void report(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Returns the whole file as text, or raises QuilletError if it cannot be opened or holds malformed
// UTF-8.
QString readSource(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw QuilletError(QStringLiteral("%1: cannot read: %2").arg(fileName, file.errorString()));
    // Stateless makes a sequence cut off at the end of the file count as an error instead of being
    // held back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is assigned to the QString, so hasError() has to
    // be asked after this line.
    const QString text = utf8(file.readAll());
    if (utf8.hasError())
        throw QuilletError(QStringLiteral("%1: not UTF-8 text").arg(fileName));
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 means wrong usage, 1 a reported fault and 0 success.
    if (argc != 4) {
        report(QStringLiteral("usage: make_sample <source.txt> <entry-table.cds> <list-table.cds>"));
        return 2;
    }
    const QString sourceFile = QFile::decodeName(argv[1]);
    const QString entryFile = QFile::decodeName(argv[2]);
    const QString listFile = QFile::decodeName(argv[3]);
    try {
        // Parsing and filling finish before any folder or file is touched, so a SampleError leaves
        // the disk as it was.
        const SampleSource source = parseSampleSource(readSource(sourceFile));
        TDataModuleQuillet3 dm;
        fillSampleTables(dm, source);
        for (const QString &out : {entryFile, listFile}) {
            const QString folder = QFileInfo(out).absolutePath();
            // mkpath also succeeds when the folder already exists, so only a real failure stops
            // the run.
            if (!QDir().mkpath(folder))
                throw QuilletError(QStringLiteral("%1: cannot create the folder").arg(folder));
        }
        saveSampleTables(dm, entryFile, listFile);
    } catch (const SampleError &e) {
        // Only SampleError carries a line number; a QuilletError is reported by its message alone.
        report(QStringLiteral("%1:%2: error: %3").arg(sourceFile).arg(e.line()).arg(e.message()));
        return 1;
    } catch (const QuilletError &e) {
        report(e.message());
        return 1;
    }
    return 0;
}
