// "ﾃｷｽﾄ形式で保存": the CSV file byte for byte, the XML data packet, the refused extensions,
// and what a failed write leaves behind.

#include "UiFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of the entry table. writeTables() sets the named members first and then the map, so an
// entry in values can replace a preset such as STAYONTOP or DefaultPage.
struct EntrySpec
{
    int recid;
    int lev, idx, absidx;
    QString title;
    bool entry = false;
    QMap<QString, QVariant> values = {}; // other fields
};

// One row of the item table; refrecid holds the recid of the entry it belongs to. In the data
// below items 10, 11 and 12 belong to entry 2.
struct ItemSpec
{
    int recid, refrecid, seqno;
    bool check;
    int stat;
    QString name;
};

// Gives the permission bits only, without the file type. A file that cannot be queried gives 0,
// which no check here expects, so a missing file fails the comparison.
mode_t modeOf(const QString &file)
{
    // The keyword struct is needed because a function of the same name would hide the type.
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// With the handlers gone, inserting, posting and moving between rows no longer runs the store's
// own code, so the rows keep exactly the values given.
void detachEvents(TClientDataSet *t)
{
    t->BeforeInsert = t->OnNewRecord = t->BeforePost = t->AfterPost = t->BeforeScroll = t->AfterScroll = nullptr;
    t->BeforeDelete = nullptr;
}

// Prepares tables with awkward content, runs the save action with a scripted file name and
// compares the result on disk. startWithData() writes the table files through a throwaway data
// module, starts the window on them and leaves a known entry and item current; exportTo() then
// queues the name and runs the action. expectTablesAsBefore() relies on that starting position, so
// tests call it only after startWithData() and without moving the selection.
class TextExport : public MainWindowTest
{
protected:
    // Rows go in as given, values stored as they are (no cipher, no rules of the store).
    void writeTables(const QList<EntrySpec> &entries, const QList<ItemSpec> &items)
    {
        // A data module of its own, alive only until the files are written. The window loads them
        // later in start() with its handlers in place.
        TDataModuleQuillet3 dm;
        detachEvents(dm.ClientDataSet1);
        detachEvents(dm.ClientDataSet2);
        dm.ClientDataSet1->CreateDataSet();
        dm.ClientDataSet2->CreateDataSet();
        for (const EntrySpec &e : entries) {
            dm.ClientDataSet1->Insert();
            dm.ClientDataSet1RECID->SetAsInteger(e.recid);
            dm.ClientDataSet1LEV->SetAsInteger(e.lev);
            dm.ClientDataSet1IDX->SetAsInteger(e.idx);
            dm.ClientDataSet1ABSIDX->SetAsInteger(e.absidx);
            dm.ClientDataSet1TITLE->SetAsString(e.title);
            dm.ClientDataSet1TYPEENTRY->SetAsBoolean(e.entry);
            dm.ClientDataSet1STAYONTOP->SetAsBoolean(false);
            dm.ClientDataSet1DefaultPage->SetAsInteger(0);
            // Applied after the presets and before the Post, so these values win: entry 2 ends
            // with STAYONTOP true although false was set above.
            for (auto it = e.values.begin(); it != e.values.end(); ++it)
                dm.ClientDataSet1->FieldByName(it.key())->SetValue(it.value());
            dm.ClientDataSet1->Post();
        }
        for (const ItemSpec &i : items) {
            dm.ClientDataSet2->Insert();
            dm.ClientDataSet2RECID->SetAsInteger(i.recid);
            dm.ClientDataSet2REFRECID->SetAsInteger(i.refrecid);
            dm.ClientDataSet2SEQNO->SetAsInteger(i.seqno);
            dm.ClientDataSet2CHECK->SetAsBoolean(i.check);
            dm.ClientDataSet2STAT->SetAsInteger(i.stat);
            dm.ClientDataSet2ITEMNAME->SetAsString(i.name);
            // The same text in each item, put there to show up in the fixture comparison if
            // descriptions ever got into the export.
            dm.ClientDataSet2ITEMDESC->SetAsString(QStringLiteral("not exported"));
            dm.ClientDataSet2->Post();
        }
        dm.ClientDataSet2->SaveToFile(path("Quillet3List.cds"));
        dm.ClientDataSet1->SaveToFile(path("Quillet3.cds"));
    }

    // Record numbers are not in tree order, so the export has to sort; the startup-password
    // row must stay out.
    void startWithData()
    {
        // Sorted by ABSIDX the records run 5, 2, 9, 1, 3. The password row has ABSIDX -1 and would
        // come first if it were not left out. The remarks of entry 2 mix quotes, a comma and three
        // kinds of line break, and the items of entries are not stored in SEQNO order throughout.
        writeTables(
            {
                {-1, 0, 0, -1, QString(), false, {{"PASSWORD", "FFEE"}}},
                {9, 1, 1, 2, QStringLiteral("エントリ２ä"), true, {{"DefaultPage", 1}}},
                {2, 1, 0, 1, QStringLiteral("Say \"hi\", world"), true,
                    {{"LOGINID", "user 1"}, {"PASSWORD", "0A1B2C3D"}, {"URL", "https://example.com/a,b"},
                        {"EMAIL", "a@example.jp"}, {"STAYONTOP", true}, {"DefaultPage", 2},
                        {"REMARKS", QStringLiteral("一行目, カンマ\r\n\r\n三行目 \"引用\"\r最後\n")}}},
                {5, 0, 0, 0, QStringLiteral("グループ\u3000一")},
                {3, 1, 0, 4, QStringLiteral("E3"), true, {{"LOGINID", "id3"}, {"SUBID", "sub"}}},
                {1, 0, 1, 3, QStringLiteral("G2"), false, {{"REMARKS", QStringLiteral("グループの説明")}}},
            },
            {
                {10, 2, 2, false, 0, QStringLiteral("タブ\tあり")},
                {20, 3, 1, false, 2, QStringLiteral("ctl\x01x")},
                {11, 2, 1, true, 3, QStringLiteral("項目 A")},
                {21, 3, 2, true, 5, QStringLiteral("DEL\x7fok")},
                {12, 2, 5, true, 7, QStringLiteral("改行")},
            });
        start();
        form->pShowDefaultPage = false; // rows' pages differ from the one on show: nothing may record it
        select(QStringLiteral("Say \"hi\", world"));
        // Item 10 is neither the first by RECID of its table's insertion order after sorting nor
        // needed by the export; it is simply the position that expectTablesAsBefore() looks for.
        store->ClientDataSet2->Locate(QStringLiteral("RECID"), 10);
        // Cleared after the selection moves, so a flag found later can only come from the export.
        store->SetModifyFlag(0, false);
        DialogService::script().clear();
    }

    void exportTo(const QString &fileName)
    {
        // The name has to be queued first, because the action asks for it while it runs. With
        // nothing queued the dialog counts as cancelled.
        DialogService::script().queueFileName(fileName);
        form->ActionSaveToFileExecute();
    }

    // The tables are back as they were: RECID order, the same rows current, display on, unchanged.
    void expectTablesAsBefore(const char *what) const
    {
        EXPECT_EQ(store->ClientDataSet1->IndexFieldNames(), QStringLiteral("RECID")) << what;
        EXPECT_EQ(store->ClientDataSet1RECID->AsInteger(), 2) << what;
        EXPECT_EQ(store->ClientDataSet2RECID->AsInteger(), 10) << what;
        EXPECT_FALSE(store->ClientDataSet1->ControlsDisabled()) << what;
        EXPECT_FALSE(store->ClientDataSet2->ControlsDisabled()) << what;
        EXPECT_FALSE(store->GetModifyFlag(0)) << what;
        // Row 9 is stored with page 1. The export walks over the rows, and a walk that recorded
        // the page on show would alter this value.
        EXPECT_EQ(store->ClientDataSet1->Lookup(QStringLiteral("RECID"), 9, QStringLiteral("DefaultPage")).toInt(), 1)
            << what;
        // Compares the node itself, so the tree may neither move its selection nor be rebuilt with
        // another current node.
        EXPECT_EQ(form->TreeView1->currentItem(), nodeByTitle(QStringLiteral("Say \"hi\", world"))) << what;
    }

    QStringList filesIn(const QString &folder) const
    {
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(TextExport, CsvMatchesTheFixtureByteForByte)
{
    startWithData();
    form->PageControl1->setCurrentIndex(1); // switched, not yet recorded in the row
    const QString file = path("export.csv");
    QFile::remove(file);
    {
        QFile old(file); // an older export of the same name is replaced
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content that is longer than nothing");
    }
    exportTo(file);
    EXPECT_TRUE(shownTexts().isEmpty());
    QFile expected(QStringLiteral(QUILLET_TEST_DATA_DIR "/text_export_expected.csv"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(readBytes(file), expected.readAll());
    // The export carries the password column, so only the owner may read it, even though the older
    // file it replaces was created with ordinary permissions.
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(filesIn(tmp.path()).filter(QStringLiteral("export")), QStringList {"export.csv"}) << "no temporary left";
    expectTablesAsBefore("after the export");
    EXPECT_EQ(form->PageControl1->currentIndex(), 1) << "the page on show stays";

    const auto &dialog = DialogService::script().fileDialogs();
    ASSERT_EQ(dialog.size(), 1);
    EXPECT_TRUE(dialog.first().save);
    EXPECT_EQ(dialog.first().title, QStringLiteral("テキストデータとして保存"));
    EXPECT_EQ(dialog.first().folder, form->pDatPath);
    EXPECT_EQ(dialog.first().fileName, QString());
    EXPECT_EQ(dialog.first().filters, (QStringList {"*.csv", "*.xml"}));
    // The suggested suffix is xml although *.csv is the first filter. The test with the real
    // dialog shows that the selected filter decides for a bare name.
    EXPECT_EQ(dialog.first().defaultSuffix, QStringLiteral("xml"));
}

TEST_F(TextExport, AnEmptyTableGivesTheHeaderOnly)
{
    // This start has no data file written for it, so the answer is queued before start() can ask
    // its question.
    DialogService::script().queueAnswer(mrNo);
    start();
    // The upper-case extension has to be recognised as CSV too.
    exportTo(path("empty.CSV"));
    EXPECT_EQ(readBytes(path("empty.CSV")),
        QByteArray("TITLE,LOGINID,SUBID,PASSWORD,URL,EMAIL,STAYONTOP,LEV,IDX,ABSIDX,DescExists\r\n"));
}

TEST_F(TextExport, XmlHoldsTheEntryTableInTreeOrder)
{
    startWithData();
    const QString file = path("export.Xml");
    exportTo(file);
    EXPECT_TRUE(shownTexts().isEmpty());
    expectTablesAsBefore("after the XML export");

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList fields;
    QList<QXmlStreamAttributes> rows;
    while (!xml.atEnd()) {
        // Only start tags matter: FIELD tags describe the columns, ROW tags carry one record each
        // in their attributes.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("FIELD"))
            fields << xml.attributes().value(QLatin1String("attrname")).toString() + QLatin1Char(':')
                    + xml.attributes().value(QLatin1String("fieldtype")).toString();
        else if (xml.name() == QLatin1String("ROW"))
            rows << xml.attributes();
    }
    // atEnd() is also true after a parse error, so the loop alone does not prove that the file was
    // well formed.
    ASSERT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_EQ(fields,
        (QStringList {"RECID:i4", "TITLE:string", "TYPEENTRY:boolean", "LOGINID:string", "SUBID:string",
            "PASSWORD:string", "URL:string", "EMAIL:string", "STAYONTOP:boolean", "DefaultPage:i4",
            "ENABLESUBID:boolean", "REMARKS:bin.hex", "LEV:i4", "IDX:i4", "ABSIDX:i4"}))
        << "stored fields only";
    QStringList order;
    for (const QXmlStreamAttributes &row : rows)
        order << row.value(QLatin1String("RECID")).toString();
    EXPECT_EQ(order, (QStringList {"5", "2", "9", "1", "3"})) << "ABSIDX order, without the startup-password row";
    // The second row in tree order is record 2, the entry with the awkward text.
    const QXmlStreamAttributes &say = rows[1];
    EXPECT_EQ(say.value(QLatin1String("TITLE")).toString(), QStringLiteral("Say \"hi\", world"));
    // A parser turns bare line breaks in an attribute into spaces. They come back unchanged only
    // if the writer put them down as character references.
    EXPECT_EQ(say.value(QLatin1String("REMARKS")).toString(),
        QStringLiteral("一行目, カンマ\r\n\r\n三行目 \"引用\"\r最後\n"));
    EXPECT_EQ(say.value(QLatin1String("STAYONTOP")).toString(), QStringLiteral("TRUE"));
    EXPECT_EQ(say.value(QLatin1String("TYPEENTRY")).toString(), QStringLiteral("TRUE"));
    // The password leaves as the stored text; the export does not decrypt it.
    EXPECT_EQ(say.value(QLatin1String("PASSWORD")).toString(), QStringLiteral("0A1B2C3D"));
    EXPECT_FALSE(say.hasAttribute(QLatin1String("SUBID"))) << "a null value has no attribute";
    EXPECT_EQ(rows[0].value(QLatin1String("TYPEENTRY")).toString(), QStringLiteral("FALSE"));
    EXPECT_EQ(modeOf(file), 0600);
}

TEST_F(TextExport, OtherExtensionsAreRefused)
{
    startWithData();
    struct Case
    {
        const char *name;
        const char *text;
    };
    // A folder with a dot in its name: the extension has to come from the file name alone, so
    // "plain" inside it counts as having none.
    QDir().mkpath(path("folder.csv"));
    // The message shows the extension in upper case, and only the last one: "archive.csv.bak" is
    // refused as .BAK. Without an extension the gap stays empty, which leaves two spaces in the
    // text.
    const Case cases[] = {
        {"notes.txt", "拡張子 .TXT は扱えません。"},
        {"noextension", "拡張子  は扱えません。"},
        {"folder.csv/plain", "拡張子  は扱えません。"},
        {"archive.csv.bak", "拡張子 .BAK は扱えません。"},
    };
    for (const Case &c : cases) {
        DialogService::script().clear();
        exportTo(path(QString::fromUtf8(c.name)));
        EXPECT_EQ(shownTexts(), QStringList {QString::fromUtf8(c.text)}) << c.name;
        EXPECT_EQ(DialogService::script().dialogs().first().kind, mtWarning);
        EXPECT_EQ(DialogService::script().beepCount(), 1) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path(QString::fromUtf8(c.name)))) << c.name;
    }
    // Cancelled: nothing at all.
    DialogService::script().clear();
    // No file name is queued here, which the script treats as a cancelled dialog.
    form->ActionSaveToFileExecute();
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(DialogService::script().beepCount(), 0);
}

TEST_F(TextExport, AFolderThatCannotTakeTheFileGivesAClearMessage)
{
    startWithData();
    // An ordinary file used as if it were a folder, so "afile/out.xml" can never be created.
    QFile blocker(path("afile"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Its mode is set to 0500, which lets the owner list and enter it but not write. The end of
    // the test gives back 0700, so that the temporary folder can be cleaned up.
    QDir().mkpath(path("readonly"));
    ::chmod(QFile::encodeName(path("readonly")).constData(), 0500);
    struct Case
    {
        QString file;
        QString folder;
    };
    QList<Case> cases {
        {path("missing/out.csv"), path("missing")},
        {path("afile/out.xml"), path("afile")},
    };
    if (::geteuid() != 0) // the superuser writes into a read-only folder all the same
        cases.append({path("readonly/out.csv"), path("readonly")});
    for (const Case &c : cases) {
        DialogService::script().clear();
        exportTo(c.file);
        ASSERT_EQ(DialogService::script().dialogs().size(), 1) << qPrintable(c.file);
        const ShownDialog &shown = DialogService::script().dialogs().first();
        EXPECT_EQ(shown.kind, mtCustom) << "the general error report";
        EXPECT_TRUE(shown.text.contains(QDir::toNativeSeparators(c.file))) << qPrintable(shown.text);
        // The report has to name the folder as well as the full file path, since the folder is
        // where the cause lies.
        EXPECT_TRUE(shown.text.contains(QStringLiteral("フォルダ「%1」").arg(QDir::toNativeSeparators(c.folder))))
            << qPrintable(shown.text);
        EXPECT_FALSE(QFileInfo::exists(c.file));
        expectTablesAsBefore(qPrintable(c.file));
    }
    ::chmod(QFile::encodeName(path("readonly")).constData(), 0700);
}

TEST_F(TextExport, AFailedWriteLeavesNoHalfFileAndRestoresTheTables)
{
    startWithData();
    // The walk runs to its end; only putting the file in place fails.
    QDir().mkpath(path("taken.csv"));
    // A folder already has the target name, so the finished file cannot take its place.
    exportTo(path("taken.csv"));
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts().first().contains(QDir::toNativeSeparators(path("taken.csv"))));
    EXPECT_TRUE(QFileInfo(path("taken.csv")).isDir());
    // The temporary file might be left inside the folder or next to it, so both places are
    // searched.
    EXPECT_TRUE(filesIn(path("taken.csv")).isEmpty());
    EXPECT_TRUE(filesIn(tmp.path()).filter(QStringLiteral("taken")).isEmpty()) << "the temporary file is gone";
    expectTablesAsBefore("after the failed write");
}

// The real save dialog, driven by keys: the filter chosen in its type list decides what a bare name gets.
TEST_F(TextExport, ABareNameTakesTheExtensionOfTheSelectedFilter)
{
    startWithData();
    form->show();
    // From here the real file dialog opens, and it has to be driven by a timer because the action
    // blocks until it closes.
    DialogService::script().setScripted(false);
    struct Case
    {
        int downs; // presses of the down key in the type list, from its first filter
        const char *typed;
        const char *written;
        const char *begins; // the file's first bytes
    };
    // The second pair covers a name with its own extension while the CSV filter is selected, and a
    // return to XML afterwards, so the choice of one round must not stick to the next.
    const Case cases[] = {
        {0, "bare", "bare.csv", "TITLE,"},
        {1, "other", "other.xml", "<?xml"},
        {0, "named.xml", "named.xml", "<?xml"}, // a name with its own extension keeps it
        {1, "back", "back.xml", "<?xml"},
    };
    for (const Case &c : cases) {
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // These are the object names Qt gives the widgets of its own file dialog; a native
            // dialog would not have them.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && name);
            // Home goes to the first filter, so the number of down presses counts from there
            // whatever was selected before.
            QTest::keyClick(types, Qt::Key_Home);
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            QTest::keyClicks(name, c.typed);
            QTest::keyClick(name, Qt::Key_Return);
            // Reached only if no assertion above ended the lambda early. An ASSERT leaves just the
            // lambda, so the test body checks this flag.
            driven = true;
        });
        form->ActionSaveToFileExecute();
        // Closes a modal window that is still open, so that one failed round does not block the
        // next.
        if (QWidget *left = QApplication::activeModalWidget())
            left->close();
        EXPECT_TRUE(driven) << c.typed;
        EXPECT_TRUE(readBytes(path(QString::fromLatin1(c.written))).startsWith(c.begins)) << c.typed;
        EXPECT_TRUE(shownTexts().isEmpty()) << c.typed;
    }
    // xml is the default suffix, so this file would appear if the default won over the selected
    // CSV filter.
    EXPECT_FALSE(QFileInfo::exists(path("bare.xml")));
    EXPECT_FALSE(QFileInfo::exists(path("back.xml.csv")));
    // Scripted answers are switched back on, since the script is shared with the tests that
    // follow.
    DialogService::script().setScripted(true);
}

TEST(SaveDialogFilters, SingleSuffixOfAFilter)
{
    // A suffix comes back only if the filter holds exactly one concrete pattern, with or without a
    // label in front. Wildcard suffixes and lists of patterns give an empty string, as no single
    // extension could be added to a bare name.
    EXPECT_EQ(SingleSuffixOfFilter(QStringLiteral("*.csv")), QStringLiteral("csv"));
    EXPECT_EQ(SingleSuffixOfFilter(QStringLiteral("CSV (*.csv)")), QStringLiteral("csv"));
    EXPECT_EQ(SingleSuffixOfFilter(QStringLiteral("*.*")), QString());
    EXPECT_EQ(SingleSuffixOfFilter(QStringLiteral("Text (*.txt *.csv)")), QString());
    EXPECT_EQ(SingleSuffixOfFilter(QStringLiteral("*")), QString());
}
