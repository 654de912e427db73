/*
 * Prepares what the FTP tab tests need: a saved data file, the main window started on it, and a
 * folder tree for the server to offer. SetUp neither starts the server nor opens the dialog. A
 * test calls startServer first, then open, then the helpers that type, click and read the tree.
 * These helpers share the one dialog pointer, so they need an open dialog. Files put on the server
 * are written straight to disk below serverRoot, with no FTP transfer involved.
 */
#pragma once

// A main window, the sync dialog over it on its FTP tab, and a real FTP server (pyftpdlib on
// 127.0.0.1) with a few folders, for the tests of the FTP tab and its pictures.

#include "DialogService.h"
#include "FtpTestServer.h"
#include "TIdFTP.h"
#include "UiFixture.h"
#include "UnitDataSync.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

inline const QString kFtpUser = QStringLiteral("sync");
inline const QString kFtpPassword = QStringLiteral("s3cret word");

class FtpSyncTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Written before start(), so the window finds a group with one entry below it when it
        // loads.
        writeDataFile({{1, 0, QStringLiteral("グループ")}, {2, 1, QStringLiteral("エントリ"), true}});
        start();
        serverRoot = path(QStringLiteral("server"));
        for (const char *folder : {"backup/pc", "日本語フォルダ/サブ", "empty"})
            ASSERT_TRUE(QDir().mkpath(serverRoot + QLatin1Char('/') + QString::fromUtf8(folder)));
        putOnServer(QStringLiteral("readme.txt"), "a file, not a folder");
    }

    void TearDown() override
    {
        // The dialog was built on form.get(), so it must go before the base class cleans up; the
        // server stops once its client is gone.
        dialog.reset();
        server.stop();
        MainWindowTest::TearDown();
    }

    void startServer(int limit = 0)
    {
        // A failed ASSERT leaves this helper only, and the calling test runs on.
        ASSERT_TRUE(server.start(serverRoot, kFtpUser, kFtpPassword, limit)) << server.error().toStdString();
    }

    TFormDataSync &open()
    {
        // The fixture owns the dialog. A reference returned here is valid until the next open() or
        // TearDown.
        dialog = std::make_unique<TFormDataSync>(form.get());
        dialog->pcMedia->setCurrentWidget(dialog->tsFTPSync);
        dialog->show();
        return *dialog;
    }

    // Types into a field as the user does: every keystroke is a change of the field.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        // keyClicks with an empty text sends no key and would leave the old text; Delete removes
        // the selection instead.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }

    void typeHostFields(const QString &user = kFtpUser, const QString &password = kFtpPassword)
    {
        type(dialog->edHostAddr, server.hostAddress());
        type(dialog->edUserID, user);
        type(dialog->edPassword, password);
    }

    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    QList<QTreeWidgetItem *> children(QTreeWidgetItem *parent) const
    {
        QList<QTreeWidgetItem *> nodes;
        // A null parent stands for the top level of the tree.
        QTreeWidgetItem *from = parent ? parent : dialog->TreeView1->invisibleRootItem();
        for (int i = 0; i < from->childCount(); ++i)
            nodes.append(from->child(i));
        return nodes;
    }

    QStringList childNames(QTreeWidgetItem *parent = nullptr) const
    {
        QStringList names;
        for (QTreeWidgetItem *node : children(parent))
            names.append(node->text(0));
        // Sorted, so that a test does not depend on the order in which the server lists its
        // folders.
        names.sort();
        return names;
    }

    QTreeWidgetItem *node(const QString &name, QTreeWidgetItem *parent = nullptr) const
    {
        for (QTreeWidgetItem *n : children(parent))
            if (n->text(0) == name)
                return n;
        return nullptr;
    }

    // A click on the node's row, as the user selects a folder.
    void clickNode(QTreeWidgetItem *item)
    {
        ASSERT_NE(item, nullptr);
        QTreeWidget *tree = dialog->TreeView1;
        // visualItemRect counts in viewport coordinates, so a row outside the visible part has to
        // be scrolled in before it can be hit.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }

    void selectFolder(const QStringList &path)
    {
        QTreeWidgetItem *parent = nullptr;
        for (const QString &name : path) {
            // Each name is looked up only below the node just clicked: {"backup", "pc"} clicks
            // backup, then needs pc among its children.
            QTreeWidgetItem *next = node(name, parent);
            ASSERT_NE(next, nullptr) << name.toStdString();
            clickNode(next);
            parent = next;
        }
    }

    void connectAndSelect(const QStringList &folder)
    {
        typeHostFields();
        click(dialog->btnConnect);
        ASSERT_TRUE(dialog->FtpConnected());
        selectFolder(folder);
    }

    // A file in the server's folder, name relative to its root.
    void putOnServer(const QString &name, const QByteArray &bytes)
    {
        // QFile creates no folders, so the folder part of name must exist already. An existing
        // file is overwritten.
        QFile file(serverFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QString localPackage() const { return path(QStringLiteral("Quillet3data.zip")); }
    QString serverFile(const QString &name) const { return serverRoot + QLatin1Char('/') + name; }
    QByteArray dataFiles() const
    {
        // Both files in one value, so that one comparison before and after shows whether either
        // changed.
        return readBytes(path(QStringLiteral("Quillet3.cds"))) + "|"
            + readBytes(path(QStringLiteral("Quillet3List.cds")));
    }

    QList<ShownDialog> boxes() const { return DialogService::script().dialogs(); }
    QString lastBoxText() const { return boxes().isEmpty() ? QString() : boxes().last().text; }

    QString serverRoot;
    FtpTestServer server;
    std::unique_ptr<TFormDataSync> dialog;
};
