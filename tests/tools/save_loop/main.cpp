// Saves the data in a loop, for the crash test: every round gives every node the title "gen N" and
// every list item the name "gen N", saves both tables, and prints N once the save has returned.
// N goes on from the generation found in the files, so that acknowledged saves can be counted
// across restarts.

#include "DialogService.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QApplication>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_loop FOLDER\n");
        return 2;
    }
    DialogService::script().setScripted(true);
    TFormQuillet3::SetAppPathOverride(QString::fromLocal8Bit(argv[1]));
    TDataModuleQuillet3 store;
    TFormQuillet3 form(&store);
    form.InitializeForm();
    if (!DialogService::script().dialogs().isEmpty()) {
        std::fprintf(stderr, "save_loop: %s\n", qPrintable(DialogService::script().dialogs().first().text));
        return 1;
    }
    const QList<QTreeWidgetItem *> nodes = form.NodesInOrder();
    int gen = nodes.isEmpty() ? 0 : nodes.first()->text(0).section(QLatin1Char(' '), 1).toInt();
    for (++gen;; ++gen) {
        const QString title = QStringLiteral("gen %1").arg(gen);
        for (QTreeWidgetItem *node : nodes) {
            form.TreeView1->setCurrentItem(node);
            store.ClientDataSet1->Edit();
            store.ClientDataSet1TITLE->SetAsString(title);
            store.ClientDataSet1->Post();
            for (store.ClientDataSet2->First(); !store.ClientDataSet2->Eof(); store.ClientDataSet2->Next()) {
                store.ClientDataSet2->Edit();
                store.ClientDataSet2ITEMNAME->SetAsString(title);
                store.ClientDataSet2->Post();
            }
        }
        form.ActionCheckpoint->trigger();
        if (!form.LastCheckpointSucceeded())
            return 1;
        std::printf("%d\n", gen);
        std::fflush(stdout);
    }
}
