// The settings file Quillet3.usi beside the executable: read once at start-up, written at the
// end of the program (data file, selected node, window place, FTP host) and after the options
// dialog was saved (options and the status table).

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "QuilletError.h"
#include "TIniFile.h"
#include "UnitDataModuleQuillet3.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QString kOptions = QStringLiteral("OPTIONS");
const QString kFtp = QStringLiteral("FTP");
const QString kListNames = QStringLiteral("LISTNAMES");
const QString kListColors = QStringLiteral("LISTCOLORS");
const QString kSaveError = QStringLiteral(" -- error : cannot save setup info.");
const QString kDefaultDataFile = QStringLiteral("Quillet3.cds");

} // namespace

void TFormQuillet3::readSettings()
{
    try {
        const TIniFile ini(pIniFileName);
        const QString dataFile = ini.ReadString(kOptions, QStringLiteral("DATAFILE"), QString());
        if (!dataFile.isEmpty()) {
            const QFileInfo info(dataFile);
            QString folder = info.path();
            if (!folder.endsWith(QLatin1Char('/')))
                folder += QLatin1Char('/');
            pDatPath = folder;
            pDatFile = info.fileName();
        }
        // A place or size the screen cannot show (a hand-edited file) is cut to the work area before
        // it is applied: a window of the size asked for could take gigabytes, and a place near the
        // largest integer would overflow the window's far edge.
        const QRect workRect = workArea();
        const int top = ini.ReadInteger(kOptions, QStringLiteral("FormTop"), 0);
        if (top > 0)
            move(x(), std::min(top, workRect.bottom()));
        const int left = ini.ReadInteger(kOptions, QStringLiteral("FormLeft"), 0);
        if (left > 0)
            move(std::min(left, workRect.right()), y());
        const QSize area = workRect.size();
        const int height = ini.ReadInteger(kOptions, QStringLiteral("FormHeight"), 0);
        if (height > 0)
            resize(width(), std::min(height, area.height()));
        const int width = ini.ReadInteger(kOptions, QStringLiteral("FormWidth"), 0);
        if (width > 0)
            resize(std::min(width, area.width()), this->height());
        keepInsideWorkArea();

        pAutoExpand = ini.ReadBool(kOptions, QStringLiteral("AutoExpand"), true);
        pCopyMode = ini.ReadBool(kOptions, QStringLiteral("CopyMode"), false);
        pHomePosition = ini.ReadBool(kOptions, QStringLiteral("HomePosition"), true);
        pShowDefaultPage = ini.ReadBool(kOptions, QStringLiteral("ShowDefaultPage"), true);
        pStartAsIcon = ini.ReadBool(kOptions, QStringLiteral("StartAsIcon"), false);
        pTreePanelColor = ini.ReadInteger(kOptions, QStringLiteral("TreePanelColor"), clWindow);
        if (pTreePanelColor == 0)
            pTreePanelColor = clAppWorkSpace;
        else if (pTreePanelColor == 1)
            pTreePanelColor = clWindow;
        pURLOpenMode = ini.ReadBool(kOptions, QStringLiteral("URLOpenMode"), true);
        pCopyAction = ini.ReadInteger(kOptions, QStringLiteral("CopyPWFirst"), 1);
        pRecoverRecID = ini.ReadInteger(kOptions, QStringLiteral("CurrentNode"), -1);
        readClipboardSettings(ini);

        pUseFTP = ini.ReadBool(kFtp, QStringLiteral("UseFTP"), false);
        pHostAddr = ini.ReadString(kFtp, QStringLiteral("HostAddr"), QString());
        pUserID = ini.ReadString(kFtp, QStringLiteral("UserID"), QString());
        pPassword = m_store->pDecryptStr(ini.ReadString(kFtp, QStringLiteral("Password"), QString()));
        pSyncFolder = ini.ReadString(kFtp, QStringLiteral("SyncFolder"), QString());
        pSavFTPPrm = ini.ReadBool(kFtp, QStringLiteral("SavFTPPrm"), true);

        for (int s = 0; s < StatusSlotCount; ++s) {
            auto &name = ListStatusNames[static_cast<size_t>(s)];
            name = ini.ReadString(kListNames, QString::number(s), name);
        }
        for (int s = 0; s < StatusSlotCount; ++s) {
            auto &color = ListStatusColors[static_cast<size_t>(s)];
            color = ini.ReadInteger(kListColors, QString::number(s), color);
        }
    } catch (const QuilletError &e) {
        // An unreadable settings file: start with what was read so far and say why.
        ShowMessage(e.message());
    }
}

QRect TFormQuillet3::workArea() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The window's place from the settings file is brought inside the screen's work area.
void TFormQuillet3::keepInsideWorkArea()
{
    const QRect area = workArea();
    const QRect place = geometry();
    const int left = std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - place.width()));
    const int top = std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - place.height()));
    if (left != x() || top != y())
        move(left, top);
}

void TFormQuillet3::ActionSaveBaseSettingsExecute()
{
    try {
        TIniFile ini(pIniFileName);
        if (pDatPath == pAppPath && pDatFile == kDefaultDataFile)
            ini.DeleteKey(kOptions, QStringLiteral("DATAFILE"));
        else if (!pSampleData)
            ini.WriteString(kOptions, QStringLiteral("DATAFILE"), pDatPath + pDatFile);
        if (QTreeWidgetItem *selected = TreeView1->currentItem())
            ini.WriteInteger(kOptions, QStringLiteral("CurrentNode"), NodeRecID(selected));
        const QRect frame = frameGeometry();
        ini.WriteInteger(kOptions, QStringLiteral("FormTop"), frame.top());
        ini.WriteInteger(kOptions, QStringLiteral("FormLeft"), frame.left());
        ini.WriteInteger(kOptions, QStringLiteral("FormHeight"), height());
        ini.WriteInteger(kOptions, QStringLiteral("FormWidth"), width());
        if (pFTPPrmValidated) {
            ini.WriteBool(kFtp, QStringLiteral("UseFTP"), pUseFTP);
            if (pSavFTPPrm) {
                ini.WriteString(kFtp, QStringLiteral("HostAddr"), pHostAddr);
                ini.WriteString(kFtp, QStringLiteral("UserID"), pUserID);
                ini.WriteString(kFtp, QStringLiteral("Password"), m_store->pEncryptStr(pPassword));
            } else {
                // "ホスト情報を保存する" unticked: the host, the user and above all the password
                // stay out of the file, also where an earlier run had put them.
                for (const char *key : {"HostAddr", "UserID", "Password"})
                    ini.DeleteKey(kFtp, QString::fromLatin1(key));
            }
            ini.WriteBool(kFtp, QStringLiteral("SavFTPPrm"), pSavFTPPrm);
        }
        if (pFTPDirValidated)
            ini.WriteString(kFtp, QStringLiteral("SyncFolder"), pSyncFolder);
    } catch (const QuilletError &) {
        ShowMessage(kSaveError);
    }
}

void TFormQuillet3::ActionSaveOptionSettingsExecute()
{
    try {
        TIniFile ini(pIniFileName);
        ini.WriteBool(kOptions, QStringLiteral("HomePosition"), pHomePosition);
        ini.WriteBool(kOptions, QStringLiteral("ShowDefaultPage"), pShowDefaultPage);
        ini.WriteBool(kOptions, QStringLiteral("StartAsIcon"), pStartAsIcon);
        ini.WriteInteger(kOptions, QStringLiteral("TreePanelColor"), pTreePanelColor);
        ini.WriteBool(kOptions, QStringLiteral("URLOpenMode"), pURLOpenMode);
        ini.WriteInteger(kOptions, QStringLiteral("CopyPWFirst"), pCopyAction);
        writeClipboardSettings(ini);
        for (int s = 0; s < StatusSlotCount; ++s)
            ini.WriteInteger(kListColors, QString::number(s), ListStatusColors[static_cast<size_t>(s)]);
        for (int s = 0; s < StatusSlotCount; ++s)
            ini.WriteString(kListNames, QString::number(s), ListStatusNames[static_cast<size_t>(s)]);
    } catch (const QuilletError &) {
        ShowMessage(kSaveError);
    }
}
