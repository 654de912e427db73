#pragma once

#include "SevenZip.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Packs files into an archive and unpacks an archive into a folder, optionally with a password,
// by handing command lines in 7-Zip's command language to the archiver library "7-zip32.dll"
// (SevenZip.h), loaded when the wrapper is made. The owner is registered as the library's owner
// window, so the library's progress notifications ("wm_arcextract") reach it while an
// operation runs.
//
// One instance serves one operation: Create, SetPW, PackFiles or UnPackFiles, SetPW(""),
// destroy. A library that cannot be loaded makes every operation answer false with the
// message "7-zip32.dll not found."; the wrapper raises nothing.
//
// An operation may run on a worker thread (the library posts its notifications to the owner's
// thread); the wrapper must outlive it there.
class TplArchiever7ZIP : public QObject
{
    Q_OBJECT

public:
    explicit TplArchiever7ZIP(QObject *AOwner);
    ~TplArchiever7ZIP() override;

    void SetPW(const QString &aPW) { FPW = aPW; }

    // True when the library was called; AMsg receives its output text or an error text.
    bool PackFiles(QStringList SrcPathList, const QString &DestFile, QString &AMsg);
    bool PackFiles(const QString &SrcPath, const QString &DestFile, QString &AMsg);
    bool UnPackFiles(const QString &SrcPath, const QString &DestPath, QString &AMsg);

    // "Ver. 9.38.2" for version 938 and sub-version 2; empty without a library.
    QString GetVersion() const;

    // The deepest folder that holds every entry (with a trailing separator); the entries are
    // made relative to it.
    static QString ExtractBasePath(QStringList &list);
    // A path or name in double quotes, a double quote inside it doubled.
    static QString Quote(const QString &text);
    // "#.##" of a hundredth: 938 gives "9.38", 940 "9.4", 900 "9".
    static QString FormatVersion(quint16 version, quint16 subVersion);

    // The registered number of the progress notification (0 until a library was loaded).
    static QEvent::Type ArcExtractMessage() { return s_msgArcExtract; }

private:
    bool ExecuteCommand(const QString &ACommand, QString &AMsg);

    QObject *FHandle = nullptr;
    QString FPW;
    ArchiverLibrary::Module FDllHandle = nullptr;

    // Process-wide, as the library's: the entry points of the latest successful load.
    static QEvent::Type s_msgArcExtract;
    static TSevenZip s_SevenZip;
    static TSevenZipSetOwnerWindow s_SevenZipSetOwnerWindow;
    static TSevenZipGetVersion s_SevenZipGetVersion;
    static TSevenZipGetSubVersion s_SevenZipGetSubVersion;
};
