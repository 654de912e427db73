// Pasting into every place a user types, on a real X display, with the clipboard in each state a
// user meets: emptied by our own wiper, left behind by an owner that has exited, held by another
// program with text or with an image only, and held by us with text. The keys are real X key
// presses and the context menu opens on a real right click (xdotool); the other program is xclip.
//
// Each paste is followed by two typed digits, which replace the selection when nothing was
// pasted: the edit shows exactly the pasted text and those digits once the keys have been handled.

#include "ClipboardWiper.h"
#include "TDBGrid.h"
#include "TDBMemo.h"
#include "UiFixture.h"
#include "UnitDataSync.h"
#include "UnitDescription.h"
#include "UnitGenPass.h"
#include "UnitListItems.h"
#include "UnitQuillet3Find.h"
#include "UnitSetupOptions.h"
#include "plArchiever7ZIP.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;
// Short digits: with the typed mark the seconds of the options dialog stay within their range.
const QString kOwnText = QStringLiteral("1");
const QString kForeignText = QStringLiteral("2");

// The clipboard as the paste finds it.
enum class Offer
{
    WipedByUs, // our wiper emptied it after a copy: nobody owns it
    OwnerExited, // another program held text and has ended: nobody owns it
    ForeignText, // another program holds text
    ForeignImage, // another program holds an image and nothing else
    OwnText, // we hold text
};

struct ClipboardCase
{
    const char *name;
    Offer offer;
    QString pasted; // what a paste inserts
};

enum class Way
{
    CtrlV,
    ShiftInsert,
    ContextMenu,
};

struct WayCase
{
    const char *name;
    Way way;
};

// Where a paste goes: opens the place and returns the edit the keys reach.
struct Target
{
    const char *name;
    std::function<QWidget *()> open;
    bool itemEditor = false; // an editor of a view's cell, closed again with Escape
    bool editMenu = true; // a right click opens the edit's own menu
};

// The case under way, for the report of a crash.
char g_case[256];

extern "C" void reportCrash(int sig)
{
    static const char head[] = "\ntest_paste: the process died while pasting: ";
    (void)!write(STDERR_FILENO, head, sizeof head - 1);
    (void)!write(STDERR_FILENO, g_case, strnlen(g_case, sizeof g_case));
    (void)!write(STDERR_FILENO, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

QString shownText(const QPointer<QWidget> &edit)
{
    if (!edit)
        return QStringLiteral("<the edit was closed>");
    if (auto *spin = qobject_cast<QSpinBox *>(edit))
        return spin->cleanText();
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        return line->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(edit))
        return memo->toPlainText();
    return QStringLiteral("<not an edit>");
}

bool clipboardHasNoFormats()
{
    const QMimeData *offer = QGuiApplication::clipboard()->mimeData();
    return !offer || offer->formats().isEmpty();
}

} // namespace

class Paste : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char *tool : {"xdotool", "xclip"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing: run scripts/install-deps.sh";
        previousSegv = std::signal(SIGSEGV, reportCrash);
        previousAbort = std::signal(SIGABRT, reportCrash);

        writeDataFile(
            {{1, 0, QStringLiteral("G")},
                {2, 1, QStringLiteral("E"), true, -1, QStringLiteral("https://example.org/"), QStringLiteral("user"),
                    {}, QStringLiteral("user@example.org"), QStringLiteral("remarks"), QStringLiteral("secret")}},
            QStringLiteral("Quillet3.cds"), 2);
        start();
        form->pClearClipboard = true; // the options dialog's seconds are open for editing
        form->setGeometry(40, 20, 340, 700);
        form->show();
        TFormListItems::Startup(form.get(), form->PanelDockSite, form->DockForListItems());
        select(QStringLiteral("E"));
        ArchiverLibrary::ResetLibraries();
    }

    void TearDown() override
    {
        stopOwner();
        sync.reset();
        genPass.reset();
        options.reset();
        MainWindowTest::TearDown();
        std::signal(SIGSEGV, previousSegv);
        std::signal(SIGABRT, previousAbort);
    }

    // Runs xdotool with the arguments and waits for it.
    static void xdotool(const QStringList &arguments)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(p.waitForFinished(kWaitMs)) << arguments.join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(p.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
    }

    static void keys(const QStringList &names) { xdotool(QStringList {QStringLiteral("key")} + names); }

    // Brings the window of the edit to the front and the focus into the edit; whenActive runs
    // once the window is active.
    static QWidget *focusOn(QWidget *edit, const std::function<void()> &whenActive = {})
    {
        QWidget *window = edit->window();
        window->show();
        window->raise();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, kWaitMs)) << window->objectName().toStdString();
        if (whenActive)
            whenActive();
        edit->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, kWaitMs)) << edit->objectName().toStdString();
        return edit;
    }

    // Opens the editor of the view's current cell with F2, as a user does.
    static QWidget *openCellEditor(QAbstractItemView *view)
    {
        focusOn(view);
        keys({QStringLiteral("F2")});
        QLineEdit *editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                return editor && view->isAncestorOf(editor);
            },
            kWaitMs))
            << view->objectName().toStdString() << " opened no editor";
        return editor;
    }

    // Every place of the program a user can paste into.
    QList<Target> targets()
    {
        const auto detailEdit = [this](const char *name) {
            return [this, name] {
                form->PageControl1->setCurrentWidget(form->tsBaseInfo);
                return focusOn(form->findChild<QLineEdit *>(QString::fromLatin1(name)));
            };
        };
        const auto optionsPage = [this](int page, const std::function<QWidget *()> &edit) {
            return [this, page, edit] {
                if (!options)
                    options = std::make_unique<TFormSetupOptions>(form.get());
                options->PageControl1->setCurrentIndex(page);
                // The dialog closes the startup password's edits whenever it is activated.
                return focusOn(edit(), [this] { options->rgWUPass->Buttons().at(1)->click(); });
            };
        };
        const auto generatorEdit = [this](const char *name) {
            return [this, name] {
                if (!genPass)
                    genPass = std::make_unique<TFormGenPass>(path(QStringLiteral("Quillet3.usi")));
                return focusOn(genPass->findChild<QLineEdit *>(QString::fromLatin1(name)));
            };
        };
        const auto syncEdit = [this](int page, const char *name) {
            return [this, page, name] {
                if (!sync)
                    sync = std::make_unique<TFormDataSync>(form.get());
                sync->pcMedia->setCurrentIndex(page);
                return focusOn(sync->findChild<QLineEdit *>(QString::fromLatin1(name)));
            };
        };
        return {
            {"main window: URL", detailEdit("DBEditURL")},
            {"main window: ID", detailEdit("DBEditID")},
            {"main window: password", detailEdit("DBEditPassword")},
            {"main window: e-mail", detailEdit("DBEditEMail")},
            {"main window: description tab",
                [this] {
                    form->PageControl1->setCurrentWidget(form->tsDescription);
                    return focusOn(form->DBMemo1);
                }},
            {"main window: find bar",
                [this] {
                    form->ActionFind->trigger();
                    return focusOn(form->Finder->edFind);
                }},
            {"main window: node name",
                [this] {
                    form->TreeView1->setCurrentItem(nodeByTitle(QStringLiteral("E")));
                    return openCellEditor(form->TreeView1);
                },
                true, false}, // a right click there opens the tree's menu
            {"description window",
                [this] {
                    form->PageControl1->setCurrentWidget(form->tsDescription);
                    if (!TFormDescription::Instance() || !TFormDescription::Instance()->isVisible())
                        form->ActionOpenSubWindow->trigger();
                    return focusOn(TFormDescription::Instance()->DBMemo1);
                }},
            {"list items: item name cell",
                [this] {
                    form->PageControl1->setCurrentWidget(form->tsListItems);
                    TDBGrid *grid = TFormListItems::Instance()->DBGridListItems;
                    grid->setCurrentIndex(grid->model()->index(0, 2));
                    return openCellEditor(grid);
                },
                true},
            {"list items: item description",
                [this] {
                    // Its own window shows the item's description.
                    TFormListItems *list = TFormListItems::Instance();
                    if (!list->isWindow())
                        list->ProcessFloat();
                    return focusOn(list->DBMemo1);
                }},
            {"options: clipboard seconds",
                optionsPage(0, [this]() -> QWidget * { return options->seClearClipboardSeconds; })},
            {"options: status name cell",
                [this, open = optionsPage(1, [this]() -> QWidget * { return options->StringGrid1; })] {
                    open();
                    options->StringGrid1->setCurrentCell(3, 1);
                    return openCellEditor(options->StringGrid1);
                },
                true},
            {"options: startup password", optionsPage(2, [this]() -> QWidget * { return options->edWakeupPass; })},
            {"options: password again", optionsPage(2, [this]() -> QWidget * { return options->edWakeupPassConf; })},
            {"generator: length", generatorEdit("edSize")},
            {"generator: symbols A", generatorEdit("edSymbolsA")},
            {"generator: symbols B", generatorEdit("edSymbolsB")},
            {"sync: package password", syncEdit(0, "edZipPass")},
            {"sync: FTP host", syncEdit(1, "edHostAddr")},
            {"sync: FTP user", syncEdit(1, "edUserID")},
            {"sync: FTP password", syncEdit(1, "edPassword")},
        };
    }

    // Puts the clipboard into the state and waits until this program sees it so.
    void offer(Offer state)
    {
        stopOwner();
        QClipboard *clipboard = QGuiApplication::clipboard();
        switch (state) {
        case Offer::WipedByUs: {
            ClipboardWiper wiper;
            clipboard->setText(QStringLiteral("copied secret"));
            wiper.arm(QStringLiteral("copied secret"), 30);
            ASSERT_TRUE(wiper.wipeNow());
            break;
        }
        case Offer::OwnerExited:
            startOwner(kForeignText, QStringLiteral("text/plain"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == kForeignText; }, kWaitMs));
            stopOwner();
            break;
        case Offer::ForeignText:
            startOwner(kForeignText, QStringLiteral("text/plain"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard->text() == kForeignText; }, kWaitMs))
                << "xclip never offered its text";
            return;
        case Offer::ForeignImage: {
            startOwner({}, QStringLiteral("image/png"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const QMimeData *m = clipboard->mimeData();
                    return m && m->hasImage();
                },
                kWaitMs))
                << "xclip never offered its image";
            ASSERT_FALSE(clipboard->mimeData()->hasText());
            return;
        }
        case Offer::OwnText:
            clipboard->setText(kOwnText);
            ASSERT_EQ(clipboard->text(), kOwnText);
            return;
        }
        ASSERT_TRUE(QTest::qWaitFor(clipboardHasNoFormats, kWaitMs)) << "the clipboard was not emptied";
    }

    // Another program takes the clipboard: xclip, in the foreground, serving until it is stopped.
    void startOwner(const QString &text, const QString &type)
    {
        const QString file = path(QStringLiteral("offer"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (type == QLatin1String("image/png")) {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            ASSERT_TRUE(image.save(&f, "PNG"));
        } else {
            f.write(text.toUtf8());
        }
        f.close();
        // In the foreground (-quiet) xclip tells every request it serves.
        owner.setStandardOutputFile(QProcess::nullDevice());
        owner.setStandardErrorFile(QProcess::nullDevice());
        owner.start(QStringLiteral("xclip"),
            {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                type, QStringLiteral("-i"), file});
        ASSERT_TRUE(owner.waitForStarted(kWaitMs));
    }

    void stopOwner()
    {
        if (owner.state() == QProcess::NotRunning)
            return;
        owner.terminate();
        if (!owner.waitForFinished(kWaitMs))
            owner.kill();
        owner.waitForFinished(kWaitMs);
    }

    // Opens the edit's context menu with a right click and clicks its paste entry when the entry
    // is enabled (else Escape closes the menu). Returns whether the entry was enabled.
    bool pasteFromContextMenu(QWidget *edit)
    {
        bool menuSeen = false;
        bool handling = false;
        bool pasteEnabled = false;
        bool menuClosed = false;
        // The menu runs its own event loop: act from inside it once it is on the screen.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || handling)
                return;
            handling = true;
            if (!QTest::qWaitForWindowExposed(menu, kWaitMs)) {
                ADD_FAILURE() << "the context menu never showed";
                menu->close();
                return;
            }
            menuSeen = true;
            QObject::connect(menu, &QMenu::aboutToHide, &poll, [&] { menuClosed = true; });
            // The entry that names the paste keys, whatever the language.
            const QString pasteKeys
                = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            QAction *paste = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->text().endsWith(pasteKeys))
                    paste = action;
            }
            if (!paste) {
                QStringList entries;
                for (const QAction *action : menu->actions())
                    entries << action->text();
                ADD_FAILURE() << "the context menu has no paste entry: "
                              << entries.join(QLatin1String(", ")).toStdString();
                menu->close();
                return;
            }
            pasteEnabled = paste->isEnabled();
            if (pasteEnabled) {
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(paste).center());
                xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
            } else {
                keys({QStringLiteral("Escape")});
            }
        });
        poll.start();
        const QPoint at = edit->mapToGlobal(edit->rect().center());
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("mousemove"), QStringLiteral("--sync"),
            QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("3")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return menuSeen && menuClosed; }, kWaitMs))
            << "the context menu " << (menuSeen ? "never closed" : "never opened");
        return pasteEnabled;
    }

    QProcess owner;
    std::unique_ptr<TFormSetupOptions> options;
    std::unique_ptr<TFormGenPass> genPass;
    std::unique_ptr<TFormDataSync> sync;
    void (*previousSegv)(int) = SIG_DFL;
    void (*previousAbort)(int) = SIG_DFL;
};

TEST_F(Paste, EveryEditSurvivesEveryClipboardAndPastesOnlyText)
{
    const ClipboardCase clipboards[] = {
        {"emptied by our wiper", Offer::WipedByUs, QString()},
        {"owner has exited", Offer::OwnerExited, QString()},
        {"another program's text", Offer::ForeignText, kForeignText},
        {"another program's image only", Offer::ForeignImage, QString()},
        {"our own text", Offer::OwnText, kOwnText},
    };
    const WayCase ways[] = {
        {"Ctrl+V", Way::CtrlV},
        {"Shift+Insert", Way::ShiftInsert},
        {"context menu", Way::ContextMenu},
    };
    const QList<Target> places = targets();
    int typed = 0;
    for (const ClipboardCase &clip : clipboards) {
        offer(clip.offer);
        if (HasFatalFailure())
            return;
        for (const Target &place : places) {
            for (const WayCase &way : ways) {
                if (way.way == Way::ContextMenu && !place.editMenu)
                    continue;
                const QString name = QStringLiteral("%1 / %2 / %3")
                                         .arg(QString::fromLatin1(place.name), QString::fromLatin1(clip.name),
                                             QString::fromLatin1(way.name));
                SCOPED_TRACE(name.toStdString());
                qstrncpy(g_case, name.toUtf8().constData(), sizeof g_case);

                const QPointer<QWidget> edit = place.open();
                ASSERT_NE(edit, nullptr);
                // "1" and a digit that changes each time: the edit never already shows what is awaited.
                const QString digit = QString::number(1 + typed++ % 9);
                const QString mark = QLatin1Char('1') + digit;
                switch (way.way) {
                case Way::CtrlV:
                    keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v"), QStringLiteral("1"), digit});
                    break;
                case Way::ShiftInsert:
                    keys({QStringLiteral("ctrl+a"), QStringLiteral("shift+Insert"), QStringLiteral("1"), digit});
                    break;
                case Way::ContextMenu:
                    EXPECT_EQ(pasteFromContextMenu(edit), !clip.pasted.isEmpty())
                        << "the menu offers paste exactly when there is text";
                    keys({QStringLiteral("1"), digit});
                    break;
                }
                const QString expected = clip.pasted + mark;
                EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(edit) == expected; }, kWaitMs))
                    << "shows \"" << shownText(edit).toStdString() << "\", expected \"" << expected.toStdString()
                    << "\"";
                if (place.itemEditor) {
                    keys({QStringLiteral("Escape")});
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !edit || !edit->isVisible(); }, kWaitMs))
                        << "Escape left the editor open";
                }
            }
        }
    }
}
