/*
 * Moves the options and FTP values between the settings file and the public fields, and keeps the
 * FTP password in step with the store's key. The password waits in clear in pPassword or as sealed
 * text in pPasswordSealed, and OpenFtpPassword and SealFtpPassword move it across as the key comes
 * and goes. The form written to the file follows the key the store holds at that moment, so
 * SealFtpPassword must run before the key is dropped and RewriteFtpPassword after it has changed.
 */
#include "QuilletSettings.h"

#include "DataSealing.h"
#include "SealedFile.h"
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
const QString kSealDataFiles = QStringLiteral("SealDataFiles");
const QString kPassword = QStringLiteral("Password");
// Tells a sealed FTP password from the field cipher's hexadecimal text.
const QString kSealedPrefix = QStringLiteral("sealed:");

bool isSealedText(const QString &stored)
{
    return stored.startsWith(kSealedPrefix);
}

// The password as the file keeps it: sealed under the store's key while it holds one.
QString storedPassword(const QString &plain, const TDataModuleQuillet3 &store)
{
    if (!store.sealing().active())
        return store.pEncryptStr(plain);
    QByteArray utf8 = plain.toUtf8();
    const QByteArray sealed = SealedFile::seal(utf8, store.sealing().key());
    SealedFile::wipe(utf8);
    return kSealedPrefix + QString::fromLatin1(sealed.toBase64());
}

// The clear password of a sealed one; empty when the key does not open it.
QString openedPassword(const QString &stored, const TDataModuleQuillet3 &store)
{
    if (!store.sealing().active())
        return QString();
    try {
        // The prefix is cut off before decoding: "sealed:QUJD" leaves the base64 text QUJD, which
        // is the bytes ABC.
        QByteArray utf8 = SealedFile::open(QByteArray::fromBase64(stored.mid(kSealedPrefix.size()).toLatin1()),
            store.sealing().key(), QStringLiteral("Quillet3.usi"));
        QString plain = QString::fromUtf8(utf8);
        SealedFile::wipe(utf8);
        return plain;
    } catch (const QuilletError &) {
        // Looks the same to the caller as a missing key, so OpenFtpPassword keeps the sealed text
        // in both cases.
        return QString();
    }
}

} // namespace

void QuilletSettings::ReadSettings(const TIniFile &ini, const TDataModuleQuillet3 &store)
{
    const QString dataFile = ini.ReadString(kOptions, QStringLiteral("DATAFILE"), QString());
    if (!dataFile.isEmpty()) {
        // QFileInfo::path() gives no final slash except for the root: /data/My.cds is split into
        // /data/ and My.cds, and a bare My.cds into ./ and My.cds. WriteDataFileSetting joins the
        // two without a separator, so the slash has to be there.
        const QFileInfo info(dataFile);
        QString folder = info.path();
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
    // 0 and 1 are choices and become system colours; other values are taken as colours directly. A
    // file holding 0 gets the clAppWorkSpace value when the options are next written, unless the
    // colour was changed meanwhile.
    if (pTreePanelColor == 0)
        pTreePanelColor = clAppWorkSpace;
    else if (pTreePanelColor == 1)
        pTreePanelColor = clWindow;
    pURLOpenMode = ini.ReadBool(kOptions, QStringLiteral("URLOpenMode"), true);
    pCopyAction = ini.ReadInteger(kOptions, QStringLiteral("CopyPWFirst"), 1);
    pRecoverRecID = ini.ReadInteger(kOptions, QStringLiteral("CurrentNode"), -1);
    pClearClipboard = ini.ReadBool(kOptions, kClearClipboard, true);
    // A value out of range is moved to the nearer limit: 5 becomes 10 and 1000 becomes 300.
    pClearClipboardSeconds = std::clamp(
        ini.ReadInteger(kOptions, kClearClipboardSeconds, 30), ClearClipboardMinSeconds, ClearClipboardMaxSeconds);

    pUseFTP = ini.ReadBool(kFtp, QStringLiteral("UseFTP"), false);
    pHostAddr = ini.ReadString(kFtp, QStringLiteral("HostAddr"), QString());
    pUserID = ini.ReadString(kFtp, QStringLiteral("UserID"), QString());
    const QString password = ini.ReadString(kFtp, kPassword, QString());
    pPassword.clear();
    pPasswordSealed.clear();
    if (isSealedText(password)) {
        pPasswordSealed = password;
        OpenFtpPassword(store);
    } else {
        pPassword = store.pDecryptStr(password);
    }
    pSealDataFiles = ini.ReadBool(kOptions, kSealDataFiles, false);
    pSyncFolder = ini.ReadString(kFtp, QStringLiteral("SyncFolder"), QString());
    pSavFTPPrm = ini.ReadBool(kFtp, QStringLiteral("SavFTPPrm"), true);
}

void QuilletSettings::WriteDataFileSetting(TIniFile &ini) const
{
    // Without the key, the next ReadSettings keeps the path and name set before it. The paths are
    // compared as text, so pAppPath must end in a slash as pDatPath does. For sample data
    // elsewhere an existing DATAFILE stays untouched.
    if (pDatPath == pAppPath && pDatFile == kDefaultDataFile)
        ini.DeleteKey(kOptions, QStringLiteral("DATAFILE"));
    else if (!pSampleData)
        ini.WriteString(kOptions, QStringLiteral("DATAFILE"), pDatPath + pDatFile);
}

void QuilletSettings::WriteFtpSettings(TIniFile &ini, const TDataModuleQuillet3 &store) const
{
    if (pFTPPrmValidated) {
        ini.WriteBool(kFtp, QStringLiteral("UseFTP"), pUseFTP);
        if (pSavFTPPrm) {
            ini.WriteString(kFtp, QStringLiteral("HostAddr"), pHostAddr);
            ini.WriteString(kFtp, QStringLiteral("UserID"), pUserID);
            // Locked, the password is known only sealed, and stays as it is; one typed since is written.
            const bool onlySealed = pPassword.isEmpty() && !pPasswordSealed.isEmpty();
            ini.WriteString(kFtp, kPassword, onlySealed ? pPasswordSealed : storedPassword(pPassword, store));
        } else {
            // "ホスト情報を保存する" unticked: the host, the user and above all the password stay
            // out of the file, also where an earlier run had put them.
            for (const char *key : {"HostAddr", "UserID", "Password"})
                ini.DeleteKey(kFtp, QString::fromLatin1(key));
        }
        // Written in both cases: without it the next read would take the default, true, and an
        // unticked choice would be lost.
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
    ini.WriteInteger(kOptions, QStringLiteral("TreePanelColor"), pTreePanelColor);
    ini.WriteBool(kOptions, QStringLiteral("URLOpenMode"), pURLOpenMode);
    ini.WriteInteger(kOptions, QStringLiteral("CopyPWFirst"), pCopyAction);
    ini.WriteBool(kOptions, kClearClipboard, pClearClipboard);
    ini.WriteInteger(kOptions, kClearClipboardSeconds, pClearClipboardSeconds);
    ini.WriteBool(kOptions, kSealDataFiles, pSealDataFiles);
}

void QuilletSettings::OpenFtpPassword(const TDataModuleQuillet3 &store)
{
    if (pPasswordSealed.isEmpty())
        return;
    QString plain = openedPassword(pPasswordSealed, store);
    // Empty stands for no key, a key that does not fit or an empty password. The sealed text is
    // kept, so that WriteFtpSettings can put it back unchanged.
    if (plain.isEmpty())
        return;
    pPassword = std::move(plain);
    // A sealed text left here would make SealFtpPassword and RewriteFtpPassword return early and
    // pass over pPassword.
    pPasswordSealed.clear();
}

void QuilletSettings::SealFtpPassword(const TDataModuleQuillet3 &store)
{
    // Without the key storedPassword would return the field cipher's text, which OpenFtpPassword
    // could not open later.
    if (!store.sealing().active() || !pPasswordSealed.isEmpty())
        return;
    if (!pPassword.isEmpty())
        pPasswordSealed = storedPassword(pPassword, store);
    pPassword.clear();
}

void QuilletSettings::RewriteFtpPassword(TIniFile &ini, const TDataModuleQuillet3 &store) const
{
    // A file without a password is not given one, and a password known only in sealed form has no
    // clear text to write anew.
    if (ini.ReadString(kFtp, kPassword, QString()).isEmpty() || !pPasswordSealed.isEmpty())
        return;
    // The store must already hold its new key, or none: storedPassword picks the form from that.
    ini.WriteString(kFtp, kPassword, storedPassword(pPassword, store));
}
