#pragma once

#include <QObject>
#include <QStringList>

// The built-in archiver engine behind "7-zip32.dll" (see SevenZip.h): the four entry points
// and the command-line splitting they use.
namespace SevenZipEngine {

int SevenZip(QObject *_hwnd, const char *_szCmdLine, char *_szOutput, quint32 _dwSize);
bool SevenZipSetOwnerWindow(QObject *_hwnd);
quint16 SevenZipGetVersion();
quint16 SevenZipGetSubVersion();

// The words of a command line, by the quoting rules described in SevenZip.h.
QStringList SplitCommandLine(const QString &line);

// Exit codes, as 7-Zip's command-line program gives them.
enum Status
{
    Ok = 0,
    Warning = 1,
    FatalError = 2,
    CommandLineError = 7,
};

} // namespace SevenZipEngine
