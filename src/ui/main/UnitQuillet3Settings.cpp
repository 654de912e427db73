// The settings file Quillet3.usi beside the executable: read once at start-up, written at the
// end of the program (data file, selected node, window place, FTP host) and after the options
// dialog was saved (options and the status table). The settings themselves are QuilletSettings';
// the window adds its place and its selected node.

#include "UnitQuillet3.h"

#include "DialogService.h"
#include "QuilletError.h"
#include "TIniFile.h"
#include "UnitDataModuleQuillet3.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QString kOptions = QStringLiteral("OPTIONS");
const QString kSaveError = QStringLiteral(" -- error : cannot save setup info.");

} // namespace

void TFormQuillet3::readSettings()
{
    try {
        const TIniFile ini(pIniFileName);
        ReadSettings(ini, *m_store);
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
        ReadStatusTable(ini);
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
        WriteDataFileSetting(ini);
        if (QTreeWidgetItem *selected = TreeView1->currentItem())
            ini.WriteInteger(kOptions, QStringLiteral("CurrentNode"), NodeRecID(selected));
        const QRect frame = frameGeometry();
        ini.WriteInteger(kOptions, QStringLiteral("FormTop"), frame.top());
        ini.WriteInteger(kOptions, QStringLiteral("FormLeft"), frame.left());
        ini.WriteInteger(kOptions, QStringLiteral("FormHeight"), height());
        ini.WriteInteger(kOptions, QStringLiteral("FormWidth"), width());
        WriteFtpSettings(ini, *m_store);
    } catch (const QuilletError &) {
        ShowMessage(kSaveError);
    }
}

void TFormQuillet3::ActionSaveOptionSettingsExecute()
{
    try {
        TIniFile ini(pIniFileName);
        WriteOptionSettings(ini);
        WriteStatusTable(ini);
    } catch (const QuilletError &) {
        ShowMessage(kSaveError);
    }
}
