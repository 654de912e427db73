#pragma once

#include <QString>
#include <QtGlobal>

class TDataModuleQuillet3;
class TIniFile;

// Colour values as the settings file stores them: $00BBGGRR for a colour, $FF0000nn for the
// system colour nn (5 the window background, 12 the application work area).
using TColorValue = qint32;
inline constexpr TColorValue clWindow = static_cast<TColorValue>(0xFF000005);
inline constexpr TColorValue clAppWorkSpace = static_cast<TColorValue>(0xFF00000C);

// The program's settings as the settings file keeps them (sections OPTIONS and FTP), with their
// defaults: the public fields other modules read and set, and their reading and writing. No
// window: what is only a window's (its place, the selected node) and the status table stay with
// the windows that own them. The main window is these settings (it derives from this class), so
// every module keeps reading and setting form->pX.
//
// The FTP password is kept in the file as cipher text; the record store's cipher turns it back.
// While the data files are sealed it is sealed under their key instead ("sealed:" and the base64
// of the sealed UTF-8), and it can be read only while the key is held: before the startup prompt
// and while the program is locked it waits in pPasswordSealed.
class QuilletSettings
{
public:
    QString pAppPath;
    QString pDatPath;
    QString pDatFile;
    QString pIniFileName;
    bool pQuillet3Initialized = false;
    bool pSampleData = false;
    bool pAutoExpand = true;
    bool pCopyMode = false;
    bool pHomePosition = true;
    bool pShowDefaultPage = true;
    bool pStartAsIcon = false;
    bool pURLOpenMode = true;
    qint32 pCopyAction = 1;
    TColorValue pTreePanelColor = clWindow;
    qint32 pRecoverRecID = 0;
    bool pUseFTP = false;
    QString pHostAddr;
    QString pUserID;
    QString pPassword;
    QString pSyncFolder;
    bool pSavFTPPrm = true;
    bool pFTPPrmValidated = false;
    bool pFTPDirValidated = false;
    // A copied password leaves the clipboard after this many seconds (keys ClearClipboard and
    // ClearClipboardSeconds in OPTIONS, which older copies of the program leave as they are).
    bool pClearClipboard = true;
    qint32 pClearClipboardSeconds = 30;
    static constexpr qint32 ClearClipboardMinSeconds = 10;
    static constexpr qint32 ClearClipboardMaxSeconds = 300;
    // "データファイルを暗号化する" (OPTIONS/SealDataFiles) as last chosen. What counts at the start
    // is whether the files on disk are sealed, not this value.
    bool pSealDataFiles = false;
    // The FTP password in its sealed form while the key that opens it is not held; empty otherwise.
    QString pPasswordSealed;

    // The data file named in the settings (DATAFILE), the options and the FTP values. A value
    // the file does not hold keeps its default.
    void ReadSettings(const TIniFile &ini, const TDataModuleQuillet3 &store);
    // At the end of the program: the data file (none for the default one or the sample data) ...
    void WriteDataFileSetting(TIniFile &ini) const;
    // ... and the FTP values the sync dialog has validated.
    void WriteFtpSettings(TIniFile &ini, const TDataModuleQuillet3 &store) const;
    // After the options dialog was saved.
    void WriteOptionSettings(TIniFile &ini) const;

    // The key came (the prompt opened the files): a sealed FTP password is opened into pPassword.
    // One the key does not open stays sealed and pPassword empty.
    void OpenFtpPassword(const TDataModuleQuillet3 &store);
    // The key goes (the lock): the FTP password is kept sealed only, and its clear text wiped.
    void SealFtpPassword(const TDataModuleQuillet3 &store);
    // The sealing was switched or re-keyed: a password the file holds is written again in the
    // store's current form.
    void RewriteFtpPassword(TIniFile &ini, const TDataModuleQuillet3 &store) const;

    virtual ~QuilletSettings() = default;
};
