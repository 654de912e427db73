#pragma once

#include "DialogService.h"
#include "ProgramContext.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"

#include <QFile>
#include <QTreeWidget>
#include <memory>

// A row of the entry table as a test writes it.
struct NodeRow
{
    int recid;
    int lev;
    QString title;
    bool entry = false;
    int absidx = -1; // -1: its place in the list
    // An entry's fields; left unset when empty.
    QString url = {};
    QString loginId = {};
    QString subId = {};
    QString email = {};
    QString remarks = {};
    QString password = {};
};

// A program folder of its own per test, scripted dialogs, and a main window built on demand.
class MainWindowTest : public TempDirTest
{
protected:
    void SetUp() override { context.appFolder = tmp.path(); }
    void TearDown() override
    {
        form.reset();
        store.reset();
    }

    QString appFile(const QString &name) const { return path(name); }

    // Starts the window as the program does, answering the dialogs it may ask with the queue.
    TFormQuillet3 &start()
    {
        // On a restart the old form has to go before the next line replaces the store it points
        // to.
        form.reset();
        store = std::make_unique<TDataModuleQuillet3>();
        form = std::make_unique<TFormQuillet3>(store.get());
        form->InitializeForm();
        form->pQuillet3Initialized = true;
        return *form;
    }

    // Writes a data file (and an empty or given list file) with the rows in ABSIDX order.
    void writeDataFile(const QList<NodeRow> &rows, const QString &dataName = QStringLiteral("Quillet3.cds"),
                       int itemsPerEntry = 0)
    {
        TDataModuleQuillet3 dm;
        dm.ClientDataSet2->CreateDataSet();
        dm.ClientDataSet1->CreateDataSet();
        int absidx = 0;
        int itemId = 0;
        // Each level keeps its own counter, and a row drops the counters below its level, so
        // children of a new parent start at 0 again. Levels 0, 1, 1, 0, 1 give IDX 0, 0, 1, 1, 0.
        QList<int> siblings; // next IDX per level
        for (const NodeRow &r : rows) {
            siblings.resize(std::max<qsizetype>(siblings.size(), r.lev + 1));
            const int idx = siblings[r.lev]++;
            siblings.resize(r.lev + 1);
            dm.ClientDataSet1->Insert();
            dm.ClientDataSet1RECID->SetAsInteger(r.recid);
            dm.ClientDataSet1LEV->SetAsInteger(r.lev);
            dm.ClientDataSet1IDX->SetAsInteger(idx);
            // The running place advances for rows with an explicit absidx too, so later rows keep
            // their list position.
            dm.ClientDataSet1ABSIDX->SetAsInteger(r.absidx >= 0 ? r.absidx : absidx);
            dm.ClientDataSet1TITLE->SetAsString(r.title);
            dm.ClientDataSet1TYPEENTRY->SetAsBoolean(r.entry);
            for (const auto &[field, text] : {std::pair {dm.ClientDataSet1URL, &r.url},
                     std::pair {dm.ClientDataSet1LOGINID, &r.loginId}, std::pair {dm.ClientDataSet1SUBID, &r.subId},
                     std::pair {dm.ClientDataSet1EMAIL, &r.email}, std::pair {dm.ClientDataSet1REMARKS, &r.remarks}}) {
                if (!text->isEmpty())
                    field->SetAsString(*text);
            }
            if (!r.password.isEmpty())
                dm.ClientDataSet1PASSWORD->SetText(r.password); // kept as cipher text
            dm.ClientDataSet1->Post();
            ++absidx;
            // Item RECIDs run on through the whole file while SEQNO restarts per entry: two
            // entries with two items each get RECIDs 1 to 4 and SEQNO 1, 2, 1, 2. Groups get no
            // items.
            for (int i = 1; r.entry && i <= itemsPerEntry; ++i) {
                dm.ClientDataSet2->Insert();
                dm.ClientDataSet2RECID->SetAsInteger(++itemId);
                dm.ClientDataSet2REFRECID->SetAsInteger(r.recid);
                dm.ClientDataSet2SEQNO->SetAsInteger(i);
                dm.ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("%1-%2").arg(r.title).arg(i));
                dm.ClientDataSet2->Post();
            }
        }
        // Quillet3.cds gives Quillet3List.cds. The data name must contain ".cds", or both tables
        // would go to one path.
        QString listName = dataName;
        listName.replace(QStringLiteral(".cds"), QStringLiteral("List.cds"));
        dm.ClientDataSet2->SaveToFile(path(listName));
        dm.ClientDataSet1->SaveToFile(path(dataName));
    }

    // The tree as "title(level)" in pre-order.
    QStringList treeShape() const
    {
        QStringList out;
        for (QTreeWidgetItem *node : form->NodesInOrder()) {
            int level = 0;
            for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
                ++level;
            out << QStringLiteral("%1(%2)").arg(node->text(0)).arg(level);
        }
        return out;
    }

    QTreeWidgetItem *nodeByTitle(const QString &title) const
    {
        for (QTreeWidgetItem *node : form->NodesInOrder()) {
            if (node->text(0) == title)
                return node;
        }
        return nullptr;
    }

    // With equal titles the first node in tree order is selected. A missing title fails the test
    // but returns from this helper only.
    void select(const QString &title)
    {
        QTreeWidgetItem *node = nodeByTitle(title);
        ASSERT_NE(node, nullptr) << title.toStdString();
        form->TreeView1->setCurrentItem(node);
    }

    static QByteArray readBytes(const QString &file)
    {
        QFile f(file);
        // A file that can't be opened reads as empty, just like a file of no bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const ShownDialog &d : DialogService::script().dialogs())
            texts << d.text;
        return texts;
    }

    ScriptedServices scripted;
    ProgramContext context; // before the windows, so that it outlives them
    // Declared before form, so that even without TearDown the form is destroyed first.
    std::unique_ptr<TDataModuleQuillet3> store;
    std::unique_ptr<TFormQuillet3> form;
};

// The shown main window on a small tree: G with the entries E1 and E2 (two list items each), then H.
class ShownSmallTreeTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDataFile({{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("E1"), true},
                          {3, 1, QStringLiteral("E2"), true}, {4, 0, QStringLiteral("H")}},
            QStringLiteral("Quillet3.cds"), 2);
        start();
        form->show();
    }

    QString data() const { return path(QStringLiteral("Quillet3.cds")); }
};
