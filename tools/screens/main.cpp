// Takes the pictures of the companion windows for the README: the list window docked and
// floating, the status picker, the description window, the password generator and the sync
// dialog (SyncScreens.cpp), on a made-up entry in a folder of its own. scripts/screenshots.sh runs it on its virtual display (the picker
// is taken from the screen, so a real display it must be):
//
//     screens FOLDER

#include "Screens.h"

#include "DialogService.h"
#include "ProgramContext.h"
#include "TDBGrid.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitDescription.h"
#include "UnitGenPass.h"
#include "UnitListItems.h"
#include "UnitQuillet3.h"
#include "UnitStateMenu.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

// Target of save(); main sets it from the argument before the first picture is taken.
QString g_folder;
// Set by fail() and never cleared, so one lost picture turns the exit code into 1 even when the
// later ones succeed.
bool g_failed = false;

// The windows' region of the screen, so that a pop-up over a window is in the picture too.
QPixmap screenRegion(const QRect &area)
{
    // Window 0 is the whole screen, so the area is given in screen coordinates, as frameGeometry()
    // of a top-level window is.
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// A folder "旅行" with the entries "航空会社" and "ホテル予約".
void writeDataFiles(const QString &folder)
{
    // This store lives only for the length of the function; the data reaches the one main creates
    // later through the two files.
    TDataModuleQuillet3 dm;
    dm.ClientDataSet2->CreateDataSet();
    dm.ClientDataSet1->CreateDataSet();
    const struct
    {
        int lev, idx;
        const char16_t *title;
        bool entry;
    } rows[] = {{0, 0, u"旅行", false}, {1, 0, u"航空会社", true}, {1, 1, u"ホテル予約", true}};
    // Counts from 0 for ABSIDX and is stored plus one as RECID: the three rows get RECID 1, 2, 3
    // and ABSIDX 0, 1, 2. LEV is the depth and IDX the place among siblings, so ホテル予約 has LEV 1
    // and IDX 1.
    int recid = 0;
    for (const auto &row : rows) {
        dm.ClientDataSet1->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(recid + 1);
        dm.ClientDataSet1LEV->SetAsInteger(row.lev);
        dm.ClientDataSet1IDX->SetAsInteger(row.idx);
        dm.ClientDataSet1ABSIDX->SetAsInteger(recid);
        dm.ClientDataSet1TITLE->SetAsString(QString::fromUtf16(row.title));
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(row.entry);
        dm.ClientDataSet1->Post();
        ++recid;
    }
    dm.ClientDataSet2->SaveToFile(QDir(folder).filePath(QStringLiteral("Quillet3List.cds")));
    dm.ClientDataSet1->SaveToFile(QDir(folder).filePath(QStringLiteral("Quillet3.cds")));
}

// The items of the entry shown and its remarks.
void fillEntry(TDataModuleQuillet3 &store)
{
    const struct
    {
        const char16_t *name;
        int stat;
        bool check;
        const char16_t *desc;
    } items[] = {
        {u"パスポートの有効期限を確認", 2, true, u"残り 6 か月以上"},
        {u"マイレージ番号を登録", 1, false, u""},
        {u"座席指定", 7, false, u"通路側"},
        {u"預け荷物の重量", 0, true, u"23 kg まで"},
        {u"オンラインチェックイン", 5, false, u"出発 24 時間前から"},
    };
    for (const auto &item : items) {
        store.ClientDataSet2->Last();
        store.ClientDataSet2->Insert();
        store.ClientDataSet2ITEMNAME->SetAsString(QString::fromUtf16(item.name));
        store.ClientDataSet2STAT->SetAsInteger(item.stat);
        store.ClientDataSet2CHECK->SetAsBoolean(item.check);
        store.ClientDataSet2ITEMDESC->SetAsString(QString::fromUtf16(item.desc));
        store.ClientDataSet2->Post();
    }
    // The remarks go to whichever entry record is current, so main has to select the entry in the
    // tree before calling this function.
    store.ClientDataSet1->Edit();
    store.ClientDataSet1REMARKS->SetAsString(QStringLiteral(
        "予約番号: ABC123\n窓口: 0120-000-000（平日 9:00～18:00）\n\nマイレージは家族カードと合算できる。"));
    store.ClientDataSet1->Post();
    store.ClientDataSet2->First();
}

// Expects the form to be initialized, the entry filled and the list window started. The steps
// build on each other: the list window is docked, floated, then docked again before the other tabs
// are shown.
void capture(TFormQuillet3 &form)
{
    form.show();
    settle();

    // The list window docked in the list tab.
    form.PageControl1->setCurrentWidget(form.tsListItems);
    settle();
    save(form.grab(), QStringLiteral("list-docked.png"));

    // Floating, with the status picker open on the current item.
    TFormListItems *list = TFormListItems::Instance();
    list->ProcessFloat();
    list->move(form.frameGeometry().right() + 20, form.y());
    // Both indexes count from 0, so this is the third row and third column.
    list->DBGridListItems->setCurrentIndex(list->DBGridListItems->model()->index(2, 2));
    settle();
    save(list->grab(), QStringLiteral("list-floating.png"));
    // Armed before the action is triggered, so that it fires in the event loop running while the
    // picker is open. The code after trigger() would be too late for the picture.
    QTimer::singleShot(400, [&] {
        TFormStateMenu *menu = TFormStateMenu::Instance();
        if (!menu) {
            fail(QStringLiteral("the status picker did not open"));
            return;
        }
        // The width covers both windows plus 4 pixels on either side, but the height is cut to 260
        // from the top: an area of 400 by 504 is saved as 400 by 260.
        const QRect area = list->frameGeometry().united(menu->frameGeometry()).adjusted(-4, -4, 4, 4);
        save(screenRegion(QRect(area.topLeft(), QSize(area.width(), 260))), QStringLiteral("status-picker.png"));
        menu->reject();
    });
    list->ActionSetColorTag->trigger();
    list->ProcessDock();

    // The description window.
    form.PageControl1->setCurrentWidget(form.tsDescription);
    form.ActionOpenSubWindow->trigger();
    // Asked for only after the trigger, which creates the window. Without it capture() ends here,
    // and the generator's picture is skipped too.
    TFormDescription *description = TFormDescription::Instance();
    if (!description) {
        fail(QStringLiteral("the description window did not open"));
        return;
    }
    description->move(form.frameGeometry().right() + 20, form.y());
    description->resize(360, 260);
    settle();
    save(description->grab(), QStringLiteral("description.png"));
    description->close();

    // The password generator with a fresh password.
    QTimer::singleShot(400, [&] {
        // Same pattern as the status picker: the timer is started first, and the window is filled
        // in, pictured and closed from inside the callback.
        TFormGenPass *generator = TFormGenPass::Instance();
        if (!generator) {
            fail(QStringLiteral("the password generator did not open"));
            return;
        }
        generator->edSize->setText(QStringLiteral("12"));
        generator->BtnGenPass->click();
        settle(200);
        save(generator->grab(), QStringLiteral("genpass.png"));
        generator->BtnCancel->click();
    });
    form.PageControl1->setCurrentWidget(form.tsBaseInfo);
    form.ActionGenPass->trigger();
}

} // namespace

// Only reports and records the failure; the caller decides whether to return or carry on.
void fail(const QString &what)
{
    std::fprintf(stderr, "screens: %s\n", qPrintable(what));
    g_failed = true;
}

// Runs a nested event loop instead of sleeping, so painting, timers and network events are handled
// during the wait. Slots and timer callbacks can therefore run inside any call to it, and it may
// itself be called from such a callback.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The file type follows from the extension in name, and an existing picture of that name is
// overwritten. A null pixmap counts as a failure just like a failed write.
void save(const QPixmap &picture, const QString &name)
{
    if (picture.isNull() || !picture.save(QDir(g_folder).filePath(name))) {
        fail(QStringLiteral("could not save %1").arg(name));
        return;
    }
    std::printf("screens: %s\n", qPrintable(name));
}

// Returns 2 when the argument is missing, 1 when a folder cannot be made or a picture failed, and
// 0 otherwise.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screens FOLDER\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // Deleted with its contents when main returns, including the data files, the exported copy and
    // the FTP server's tree.
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir().mkpath(g_folder)) {
        std::fprintf(stderr, "screens: no folder to work in\n");
        return 1;
    }
    // Switched on before the first form exists, so that the queued file names and answers are in
    // force for every window.
    DialogService::script().setScripted(true);
    ProgramContext context;
    context.appFolder = folder.path();
    // Has to come before the form is initialized: the entry looked up in the tree below comes from
    // these files.
    writeDataFiles(folder.path());
    {
        // The form holds a pointer to the store, so the store is declared first and destroyed
        // last. The block ends both while the context and the temporary folder still exist.
        TDataModuleQuillet3 store;
        TFormQuillet3 form(&store);
        form.InitializeForm();
        form.pQuillet3Initialized = true;
        form.setGeometry(80, 60, 300, 500);
        // Must precede capture(), which fetches the list window through
        // TFormListItems::Instance().
        TFormListItems::Startup(&form, form.PanelDockSite, form.DockForListItems());
        const QList<QTreeWidgetItem *> nodes = form.NodesInOrder();
        for (QTreeWidgetItem *node : nodes) {
            if (node->text(0) == QStringLiteral("航空会社"))
                form.TreeView1->setCurrentItem(node);
        }
        fillEntry(store);
        capture(form);
        captureSync(form, folder.path());
    }
    return g_failed ? 1 : 0;
}
