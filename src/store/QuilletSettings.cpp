/*
 * Carries the settings between the OPTIONS and FTP sections of an ini file and the public fields
 * of the object. Reading fills the fields, with a default for a missing key, and brings old or
 * extreme values into the form the rest of the program expects. Writing is split in three, so that
 * the data file, the FTP values and the options can each be saved at their own moment and under
 * their own conditions. The FTP password passes through the record store's cipher in both
 * directions, which is why reading and writing FTP values need the store.
 */
#include "QuilletSettings.h"

#include "TIniFile.h"
#include "UnitDataModuleQuillet3.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString kOptions = QStringLiteral("OPTIONS");
const QString kFtp = QStringLiteral("FTP");
const QString kDefaultDataFile = QStringLiteral("Quillet3.cds");
const QString kClearClipboard = QStringLiteral("ClearClipboard");
const QString kClearClipboardSeconds = QStringLiteral("ClearClipboardSeconds");

} // namespace

void QuilletSettings::ReadSettings(const TIniFile &ini, const TDataModuleQuillet3 &store)
{
    // Without a DATAFILE entry the path and name already set in the fields stay as they are.
    const QString dataFile = ini.ReadString(kOptions, QStringLiteral("DATAFILE"), QString());
    if (!dataFile.isEmpty()) {
        const QFileInfo info(dataFile);
        QString folder = info.path();
        // pDatPath has to end with a slash because file names are simply appended to it. For
        // "/data/Quillet3.cds" the path is "/data" and gets one; for "/Quillet3.cds" it is already
        // "/".
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        pDatPath = folder;
        pDatFile = info.fileName();
    }

    pAutoExpand = ini.ReadBool(kOptions, QStringLiteral("AutoExpand"), true);
    pCopyMode = ini.ReadBool(kOptions, QStringLiteral("CopyMode"), false);
    pHomePosition = ini.ReadBool(kOptions, QStringLiteral("HomePosition"), true);
    pShowDefaultPage = ini.ReadBool(kOptions, QStringLiteral("ShowDefaultPage"), true);
    pStartAsIcon = ini.ReadBool(kOptions, QStringLiteral("StartAsIcon"), false);
    pTreePanelColor = ini.ReadInteger(kOptions, QStringLiteral("TreePanelColor"), clWindow);
    // The values 0 and 1 are choices here rather than colours: 0 becomes clAppWorkSpace and 1
    // becomes clWindow. Any other number is taken as a colour value unchanged.
    if (pTreePanelColor == 0)
        pTreePanelColor = clAppWorkSpace;
    else if (pTreePanelColor == 1)
        pTreePanelColor = clWindow;
    pURLOpenMode = ini.ReadBool(kOptions, QStringLiteral("URLOpenMode"), true);
    pCopyAction = ini.ReadInteger(kOptions, QStringLiteral("CopyPWFirst"), 1);
    // A missing CurrentNode gives -1, not the 0 the field starts with.
    pRecoverRecID = ini.ReadInteger(kOptions, QStringLiteral("CurrentNode"), -1);
    pClearClipboard = ini.ReadBool(kOptions, kClearClipboard, true);
    // A number outside the range is pulled to the nearer limit: 5 becomes 10 and 1000 becomes 300.
    pClearClipboardSeconds = std::clamp(
        ini.ReadInteger(kOptions, kClearClipboardSeconds, 30), ClearClipboardMinSeconds, ClearClipboardMaxSeconds);

    pUseFTP = ini.ReadBool(kFtp, QStringLiteral("UseFTP"), false);
    pHostAddr = ini.ReadString(kFtp, QStringLiteral("HostAddr"), QString());
    pUserID = ini.ReadString(kFtp, QStringLiteral("UserID"), QString());
    pPassword = store.pDecryptStr(ini.ReadString(kFtp, QStringLiteral("Password"), QString()));
    pSyncFolder = ini.ReadString(kFtp, QStringLiteral("SyncFolder"), QString());
    pSavFTPPrm = ini.ReadBool(kFtp, QStringLiteral("SavFTPPrm"), true);
}

void QuilletSettings::WriteDataFileSetting(TIniFile &ini) const
{
    // The default file in the program folder is expressed by having no key at all. With sample
    // data open from elsewhere nothing is touched, so the key keeps naming the user's own file.
    if (pDatPath == pAppPath && pDatFile == kDefaultDataFile)
        ini.DeleteKey(kOptions, QStringLiteral("DATAFILE"));
    else if (!pSampleData)
        ini.WriteString(kOptions, QStringLiteral("DATAFILE"), pDatPath + pDatFile);
}

void QuilletSettings::WriteFtpSettings(TIniFile &ini, const TDataModuleQuillet3 &store) const
{
    // Until the FTP values are validated, the file keeps what it had.
    if (pFTPPrmValidated) {
        ini.WriteBool(kFtp, QStringLiteral("UseFTP"), pUseFTP);
        if (pSavFTPPrm) {
            ini.WriteString(kFtp, QStringLiteral("HostAddr"), pHostAddr);
            ini.WriteString(kFtp, QStringLiteral("UserID"), pUserID);
            ini.WriteString(kFtp, QStringLiteral("Password"), store.pEncryptStr(pPassword));
        } else {
            // "ホスト情報を保存する" unticked: the host, the user and above all the password stay
            // out of the file, also where an earlier run had put them.
            for (const char *key : {"HostAddr", "UserID", "Password"})
                ini.DeleteKey(kFtp, QString::fromLatin1(key));
        }
        // Written in both cases: a missing key reads as true, so an unticked box has to be stored
        // as false.
        ini.WriteBool(kFtp, QStringLiteral("SavFTPPrm"), pSavFTPPrm);
    }
    if (pFTPDirValidated)
        ini.WriteString(kFtp, QStringLiteral("SyncFolder"), pSyncFolder);
}

void QuilletSettings::WriteOptionSettings(TIniFile &ini) const
{
    ini.WriteBool(kOptions, QStringLiteral("HomePosition"), pHomePosition);
    ini.WriteBool(kOptions, QStringLiteral("ShowDefaultPage"), pShowDefaultPage);
    ini.WriteBool(kOptions, QStringLiteral("StartAsIcon"), pStartAsIcon);
    // System colours are negative as signed integers; clWindow is stored as -16777211.
    ini.WriteInteger(kOptions, QStringLiteral("TreePanelColor"), pTreePanelColor);
    ini.WriteBool(kOptions, QStringLiteral("URLOpenMode"), pURLOpenMode);
    ini.WriteInteger(kOptions, QStringLiteral("CopyPWFirst"), pCopyAction);
    ini.WriteBool(kOptions, kClearClipboard, pClearClipboard);
    ini.WriteInteger(kOptions, kClearClipboardSeconds, pClearClipboardSeconds);
}
