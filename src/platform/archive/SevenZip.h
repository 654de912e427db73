#pragma once

#include <QEvent>
#include <QFunctionPointer>
#include <QString>

class QObject;

// The archiver library the program was designed around, "7-zip32.dll": a library loaded at run
// time and driven by command lines in 7-Zip's command language. Here it is built in and works
// in-process on libarchive, for the command lines the archiver wrapper (plArchiever7ZIP) builds:
//
//   a [-r|-r0] -hide -y [-ms=off] [-sfx] [-p"password"] "archive" "base folder/" name...
//   x -r -hide -aoa -y [-p"password"] "archive" -o"folder"
//
// Words are split at spaces and tabs outside double quotes; a double quote opens or closes a
// quoted part anywhere in a word, and inside a quoted part two double quotes stand for one. So
// -p"pass ""word""" is the switch p with the value: pass "word".
//
// ZIP archives are written with AES-256 when a password is given and names in UTF-8; ZipCrypto
// and AES archives are read. Extraction writes regular files (0600) and folders (0700) only and
// refuses entries with absolute names, ".." parts, links and devices.
//
// The command line and the output text are UTF-8, the file names' encoding on this system (the
// library's "multibyte code page"); CP932 could not hold every path.
//
// Progress: while SevenZip runs, the library posts the registered event "wm_arcextract"
// (TArcExtractEvent) to the owner set with SevenZipSetOwnerWindow: state 3 when an archive is
// opened, then per file 0 (begin), 1 (bytes done, repeatedly) and 2 (end). SevenZip may run on
// a worker thread; the events arrive on the owner's thread.

// The progress notification's record: the size of the file being processed and its bytes done.
struct TExtractingInfo
{
    quint32 dwFileSize = 0;
    quint32 dwWriteSize = 0;
    QString szSourceFileName;
};

// State codes of the progress notification.
enum TArcExtractState
{
    ARCEXTRACT_BEGIN = 0,
    ARCEXTRACT_INPROCESS = 1,
    ARCEXTRACT_END = 2,
    ARCEXTRACT_OPEN = 3,
};

class TArcExtractEvent : public QEvent
{
public:
    TArcExtractEvent(QEvent::Type type, int state, const TExtractingInfo &info)
        : QEvent(type)
        , wParam(state)
        , lParam(info)
    {
    }

    int wParam; // the state code
    TExtractingInfo lParam; // the record
};

// The process-wide number of a named notification, made on the first request.
QEvent::Type RegisterWindowMessage(const QString &name);

// The library's entry points.
using TSevenZip = int (*)(QObject *_hwnd, const char *_szCmdLine, char *_szOutput, quint32 _dwSize);
using TSevenZipSetOwnerWindow = bool (*)(QObject *_hwnd);
using TSevenZipGetVersion = quint16 (*)();
using TSevenZipGetSubVersion = quint16 (*)();

// Loading a library by name, as the platform's loader does.
namespace ArchiverLibrary {

struct Exports
{
    TSevenZip SevenZip = nullptr;
    TSevenZipSetOwnerWindow SevenZipSetOwnerWindow = nullptr;
    TSevenZipGetVersion SevenZipGetVersion = nullptr;
    TSevenZipGetSubVersion SevenZipGetSubVersion = nullptr;
};

using Module = const Exports *;

// The library of that name, or nullptr when the process has none ("7-zip32.dll" is built in).
Module LoadLibrary(const QString &name);
// Releases a loaded library; when the last user lets go, the built-in engine forgets its owner.
void FreeLibrary(Module module);
// An entry point by its exported name, or nullptr.
QFunctionPointer GetProcAddress(Module module, const char *name);

// The built-in engine's entry points.
const Exports &BuiltInSevenZip();

// For tests: what loading name gives from now on (nullptr: a library that cannot be loaded),
// and back to the built-in libraries.
void SetLibrary(const QString &name, const Exports *exports);
void ResetLibraries();

} // namespace ArchiverLibrary
