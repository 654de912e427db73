// Imports sync packages in a loop, for the crash test. The packages are given in the order they
// are taken, each a pair whose every title and item name is "gen N". A round puts the next package
// in place as the local package and imports it ("取込みのみ"), then prints N once the import has
// returned. The round after the one whose package the data folder holds comes first, so that
// acknowledged imports can be told across restarts. "0" is printed once the window has started.
// With --once the program imports the first package once and ends.

#include "DialogService.h"
#include "ProgramContext.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitDataSync.h"
#include "UnitQuillet3.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <cstdio>
#include <unistd.h>

namespace {

int generationOf(const QString &package)
{
    return QFileInfo(package).completeBaseName().section(QLatin1Char('-'), 1).toInt();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool once = !args.isEmpty() && args.first() == QStringLiteral("--once");
    if (once)
        args.removeFirst();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: sync_loop [--once] FOLDER PACKAGE-N.zip...\n");
        return 2;
    }
    const QStringList packages = args.mid(1);
    DialogService::script().setScripted(true);
    ProgramContext context;
    context.appFolder = args.first();
    TDataModuleQuillet3 store;
    TFormQuillet3 form(&store);
    form.InitializeForm();
    const auto failed = [](const QString &text) {
        std::fprintf(stderr, "sync_loop: %s\n", qPrintable(text));
        return 1;
    };
    if (!DialogService::script().dialogs().isEmpty())
        return failed(DialogService::script().dialogs().first().text);
    TFormDataSync dialog(&form);
    std::printf("0\n");
    std::fflush(stdout);

    const QList<QTreeWidgetItem *> nodes = form.NodesInOrder();
    const int held = nodes.isEmpty() ? 0 : nodes.first()->text(0).section(QLatin1Char(' '), 1).toInt();
    qsizetype next = 0;
    for (qsizetype i = 0; i < packages.size(); ++i) {
        if (generationOf(packages.at(i)) == held)
            next = i + 1;
    }
    for (;; ++next) {
        const QString package = once ? packages.first() : packages.at(next % packages.size());
        const QString local = dialog.LocalPackagePath();
        // A second name: a kill here leaves no partial package behind, only none.
        QFile::remove(local);
        if (::link(QFile::encodeName(package).constData(), QFile::encodeName(local).constData()) != 0)
            return failed(QStringLiteral("cannot place %1").arg(package));
        try {
            dialog.ReplaceData();
        } catch (const QuilletError &e) {
            return failed(e.message());
        }
        std::printf("%d\n", generationOf(package));
        std::fflush(stdout);
        if (once)
            return 0;
    }
}
