/*
 * Turns pack and unpack requests into command lines for the archiver library and hands them over
 * through one call. The constructor loads the library and fills entry points that all instances
 * share, while the library handle and the password belong to the instance. Packing reduces its
 * sources to a base folder and names relative to it, picks switches by the archive's extension and
 * adds the password when one is set; unpacking builds a shorter line. Both end in ExecuteCommand,
 * which returns the library's output as the message. The password must be set before the operation
 * that needs it.
 */
#include "plArchiever7ZIP.h"

#include <QDir>
#include <QFileInfo>

// QEvent::None doubles as the mark for "not registered yet", which the constructor tests.
QEvent::Type TplArchiever7ZIP::s_msgArcExtract = QEvent::None;
TSevenZip TplArchiever7ZIP::s_SevenZip = nullptr;
TSevenZipSetOwnerWindow TplArchiever7ZIP::s_SevenZipSetOwnerWindow = nullptr;
TSevenZipGetVersion TplArchiever7ZIP::s_SevenZipGetVersion = nullptr;
TSevenZipGetSubVersion TplArchiever7ZIP::s_SevenZipGetSubVersion = nullptr;

namespace {

const QString kLibraryName = QStringLiteral("7-zip32.dll");
const QString kNotFound = QStringLiteral("7-zip32.dll not found.");
// Size in bytes of the buffer for the library's output; the last byte is kept for the terminator,
// so a message holds at most 8191 bytes.
constexpr quint32 kOutputSize = 8192;
const QChar kDelimiter = QLatin1Char('/');

QString excludeTrailingDelimiter(const QString &path)
{
    return path.endsWith(kDelimiter) ? path.left(path.size() - 1) : path;
}

QString includeTrailingDelimiter(const QString &path)
{
    return path.endsWith(kDelimiter) ? path : path + kDelimiter;
}

// The folder part of a path, up to and including its last delimiter.
QString extractFilePath(const QString &path)
{
    return path.left(path.lastIndexOf(kDelimiter) + 1);
}

QString extractFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(kDelimiter) + 1);
}

// The cast takes the signature on trust: F must match the library's function of that name. The
// pointers are tested for null where they are used.
template <typename F> F resolve(ArchiverLibrary::Module module, const char *name)
{
    return reinterpret_cast<F>(ArchiverLibrary::GetProcAddress(module, name));
}

} // namespace

TplArchiever7ZIP::TplArchiever7ZIP(QObject *AOwner)
    : QObject(AOwner)
{
    // Without a library the constructor stops here, and the null handle is what later makes the
    // operations answer with kNotFound. The shared entry points may still hold values from another
    // instance, so they can't serve as that test.
    FDllHandle = ArchiverLibrary::LoadLibrary(kLibraryName);
    if (!FDllHandle)
        return;
    FHandle = AOwner;
    // Registered once per process, so later instances go on with the same event number.
    if (s_msgArcExtract == QEvent::None)
        s_msgArcExtract = RegisterWindowMessage(QStringLiteral("wm_arcextract"));
    s_SevenZip = resolve<TSevenZip>(FDllHandle, "SevenZip");
    s_SevenZipSetOwnerWindow = resolve<TSevenZipSetOwnerWindow>(FDllHandle, "SevenZipSetOwnerWindow");
    s_SevenZipGetVersion = resolve<TSevenZipGetVersion>(FDllHandle, "SevenZipGetVersion");
    s_SevenZipGetSubVersion = resolve<TSevenZipGetSubVersion>(FDllHandle, "SevenZipGetSubVersion");
    if (s_SevenZipSetOwnerWindow)
        s_SevenZipSetOwnerWindow(FHandle);
}

TplArchiever7ZIP::~TplArchiever7ZIP()
{
    if (FDllHandle) {
        ArchiverLibrary::FreeLibrary(FDllHandle);
        FDllHandle = nullptr;
    }
}

// Used for paths and for the password, so that spaces in them do not split an argument: my "x"
// becomes "my ""x""".
QString TplArchiever7ZIP::Quote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Starts with the first entry's folder and shortens it one level at a time until it is a prefix of
// each entry's folder. With /a/b/x.cds and /a/c/y.cds the base goes from /a/b/ to /a/, and the
// entries become b/x.cds and c/y.cds. Entries with nothing in common give an empty base and stay
// unchanged.
QString TplArchiever7ZIP::ExtractBasePath(QStringList &list)
{
    if (list.isEmpty())
        return QString();
    QString base = extractFilePath(excludeTrailingDelimiter(list.first()));
    for (const QString &entry : std::as_const(list)) {
        const QString p = extractFilePath(excludeTrailingDelimiter(entry));
        // Both sides end in a delimiter, so /a/b/ does not match /a/bc/. The trailing delimiter
        // must come off before each step: extractFilePath would otherwise return the same base and
        // the loop would not end.
        while (!base.isEmpty() && p.left(base.size()) != base)
            base = extractFilePath(excludeTrailingDelimiter(base));
    }
    if (!base.isEmpty()) {
        for (QString &entry : list) {
            if (entry.startsWith(base))
                entry.remove(0, base.size());
        }
    }
    return base;
}

// The list is taken by value because ExtractBasePath rewrites its entries. Packing /d/a.cds into
// /d/a.zip without a password gives: a -r0 -hide -y "/d/a.zip" "/d/" "a.cds".
bool TplArchiever7ZIP::PackFiles(QStringList SrcPathList, const QString &DestFile, QString &AMsg)
{
    if (!FDllHandle) {
        AMsg = kNotFound;
        return false;
    }
    QString base;
    QString specs;
    // A single folder is packed by its contents, with the folder itself as base, so its own name
    // does not appear in the archive's paths.
    if (SrcPathList.size() == 1 && QFileInfo(excludeTrailingDelimiter(SrcPathList.first())).isDir()) {
        base = includeTrailingDelimiter(excludeTrailingDelimiter(SrcPathList.first()));
        specs = QStringLiteral("*");
    } else if (SrcPathList.size() == 1) {
        base = extractFilePath(SrcPathList.first());
        specs = Quote(extractFileName(SrcPathList.first()));
    } else {
        base = ExtractBasePath(SrcPathList);
        for (const QString &source : std::as_const(SrcPathList))
            specs += Quote(excludeTrailingDelimiter(source)) + QLatin1Char(' ');
    }

    QString ext = QFileInfo(DestFile).suffix();
    // A name without an extension counts as .7Z; one that ends in a dot gives "." and takes the
    // general switches below. Upper case makes .zip and .ZIP equal.
    ext = ext.isEmpty() && !DestFile.endsWith(QLatin1Char('.')) ? QStringLiteral(".7Z")
                                                                : (QLatin1Char('.') + ext).trimmed().toUpper();
    QStringList tokens;
    if (ext == QLatin1String(".7Z"))
        tokens = {QStringLiteral("a"), QStringLiteral("-r"), QStringLiteral("-hide"), QStringLiteral("-y"),
            QStringLiteral("-ms=off")};
    else if (ext == QLatin1String(".EXE"))
        tokens = {QStringLiteral("a"), QStringLiteral("-r"), QStringLiteral("-hide"), QStringLiteral("-sfx"),
            QStringLiteral("-y")};
    else
        tokens = {QStringLiteral("a"), QStringLiteral("-r0"), QStringLiteral("-hide"), QStringLiteral("-y")};
    // The switch and its value form one argument, so no space may come between them. An empty
    // password leaves the switch out.
    if (!FPW.isEmpty())
        tokens << QStringLiteral("-p") + Quote(FPW);
    tokens << Quote(DestFile) << Quote(base) << specs;
    return ExecuteCommand(tokens.join(QLatin1Char(' ')), AMsg);
}

bool TplArchiever7ZIP::PackFiles(const QString &SrcPath, const QString &DestFile, QString &AMsg)
{
    return PackFiles(QStringList {SrcPath}, DestFile, AMsg);
}

bool TplArchiever7ZIP::UnPackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg)
{
    if (!FDllHandle) {
        AMsg = kNotFound;
        return false;
    }
    // "x" restores the stored folder paths, and -aoa overwrites files already in the destination
    // without asking.
    QStringList tokens {QStringLiteral("x"), QStringLiteral("-r"), QStringLiteral("-hide"), QStringLiteral("-aoa"),
        QStringLiteral("-y")};
    if (!FPW.isEmpty())
        tokens << QStringLiteral("-p") + Quote(FPW);
    tokens << Quote(SrcPath) << QStringLiteral("-o") + Quote(DestPath);
    return ExecuteCommand(tokens.join(QLatin1Char(' ')), AMsg);
}

// True means that the call came back, whatever number the library returned. Without an entry point
// the answer is false with an empty message.
bool TplArchiever7ZIP::ExecuteCommand(const QString &ACommand, QString &AMsg)
{
    bool result = false;
    QByteArray output(kOutputSize, '\0');
    if (s_SevenZip) {
        const QByteArray command = ACommand.toUtf8();
        try {
            s_SevenZip(FHandle, command.constData(), output.data(), kOutputSize);
            result = true;
        } catch (...) {
            // A fault inside the library leaves the call unfinished; what it wrote is kept.
        }
    }
    // Ends the text even if the library filled the whole buffer, since fromUtf8 reads up to the
    // first zero byte.
    output[kOutputSize - 1] = '\0';
    AMsg = QString::fromUtf8(output.constData());
    return result;
}

QString TplArchiever7ZIP::FormatVersion(quint16 version, quint16 subVersion)
{
    QString number = QString::number(version / 100);
    const int hundredths = version % 100;
    if (hundredths != 0) {
        // Padding to two digits keeps the leading zero: 905 gives "05" and so "9.05", not "9.5". A
        // closing zero is dropped afterwards.
        QString decimals = QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
        if (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        number += QLatin1Char('.') + decimals;
    }
    return QStringLiteral("Ver. ") + number + QLatin1Char('.') + QString::number(subVersion);
}

QString TplArchiever7ZIP::GetVersion() const
{
    if (!FDllHandle || !s_SevenZipGetVersion)
        return QString();
    try {
        const quint16 version = s_SevenZipGetVersion();
        // The sub-version is optional: a library without that entry point is shown with 0.
        const quint16 sub = s_SevenZipGetSubVersion ? s_SevenZipGetSubVersion() : 0;
        return FormatVersion(version, sub);
    } catch (...) {
        return QString();
    }
}
