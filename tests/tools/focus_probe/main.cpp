// The program as its entry builds it (application, store, controller with the tray and the main
// window), with a line protocol on stdin and stdout so that a test can open a box or window of
// the program and ask where the keyboard focus is, while it drives the keys from outside:
//   open delete|message|about|description|list   opens it (the reply comes before it shows)
//   state                                        "state <node index> <focus widget> <active window>"
//   where <node index>                           "where <x> <y>": the middle of that tree row on the screen
// The data folder is the folder of the executable, as for the program.

#include "DialogService.h"
#include "QuilletApplication.h"
#include "UnitController.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <unistd.h>

namespace {

QString nameOf(const QWidget *w)
{
    return w ? (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
             : QStringLiteral("-");
}

void reply(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void open(TFormQuillet3 *main, const QString &what)
{
    const QList<QTreeWidgetItem *> nodes = main->NodesInOrder();
    // An entry for the delete question (a group with entries is refused), the first node otherwise.
    main->TreeView1->setCurrentItem(nodes.value(what == QLatin1String("delete") ? 1 : 0));
    if (what == QLatin1String("delete")) {
        main->ActionDeleteNode->trigger();
    } else if (what == QLatin1String("message")) {
        ShowMessage(QStringLiteral("ﾒｯｾｰｼﾞ"));
    } else if (what == QLatin1String("about")) {
        main->ActionAbout->trigger();
    } else if (what == QLatin1String("description") || what == QLatin1String("list")) {
        main->PageControl1->setCurrentWidget(what == QLatin1String("list") ? main->tsListItems : main->tsDescription);
        main->ActionOpenSubWindow->trigger();
    }
}

void answer(TFormQuillet3 *main, const QString &line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    if (command == QLatin1String("open")) {
        const QString what = line.section(QLatin1Char(' '), 1);
        reply(QStringLiteral("open ") + what);
        // Queued: a modal box runs its own loop, and this one must go on reading meanwhile.
        QTimer::singleShot(0, main, [main, what] { open(main, what); });
    } else if (command == QLatin1String("state")) {
        const int index = int(main->NodesInOrder().indexOf(main->TreeView1->currentItem()));
        reply(QStringLiteral("state %1 %2 %3")
                  .arg(index)
                  .arg(nameOf(main->focusWidget()), nameOf(QApplication::activeWindow())));
    } else if (command == QLatin1String("where")) {
        QTreeWidgetItem *item = main->NodesInOrder().value(line.section(QLatin1Char(' '), 1).toInt());
        const QRect row = item ? main->TreeView1->visualItemRect(item) : QRect();
        const QPoint at = main->TreeView1->viewport()->mapToGlobal(row.center());
        reply(QStringLiteral("where %1 %2").arg(at.x()).arg(at.y()));
    } else {
        reply(QStringLiteral("unknown ") + line);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QuilletApplication app(argc, argv);
    QuilletApplication::setApplicationName(QStringLiteral("Quillet v.3.7"));
    QuilletApplication::setQuitOnLastWindowClosed(false);
    TDataModuleQuillet3 store;
    TFormController controller(&store);
    TFormQuillet3 *main = controller.MainForm();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                answer(main, line);
        }
    });
    return app.exec();
}
