// Pictures of the sync dialog's FTP tab for the README: connected to a server with a folder
// chosen, and a download under way. Skipped unless QUILLET_SCREENSHOT_DIR names a folder; run
// under a real display (Xvfb) with Japanese fonts installed:
//   QUILLET_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/test_sync
//   --gtest_filter='DataSyncFtpScreens.*'

#include "FtpSyncFixture.h"

#include <QPixmap>

class DataSyncFtpScreens : public FtpSyncTest
{
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "QUILLET_SCREENSHOT_DIR is not set";
        FtpSyncTest::SetUp();
        for (const char *name : {"backup", "empty", "日本語フォルダ"}) // the other tests' folders
            ASSERT_TRUE(QDir(serverRoot + QLatin1Char('/') + QString::fromUtf8(name)).removeRecursively());
        for (const char *name : {"同期/自宅PC", "同期/会社PC", "同期/ノートPC", "写真", "公開"})
            ASSERT_TRUE(QDir().mkpath(serverRoot + QLatin1Char('/') + QString::fromUtf8(name)));
    }

    void save(QWidget *window, const QString &name)
    {
        ASSERT_TRUE(window->grab().save(QDir(folder).filePath(name))) << name.toStdString();
    }

    void openConnected()
    {
        open();
        dialog->move(120, 80);
        dialog->resize(dialog->width(), dialog->height() + 140); // room for the folder tree
        connectAndSelect({QStringLiteral("同期"), QStringLiteral("自宅PC")});
    }

    QString folder;
};

TEST_F(DataSyncFtpScreens, ConnectedWithAFolderChosen)
{
    startServer();
    openConnected();
    dialog->ShowStatus(QStringLiteral("接続しました。"));
    save(dialog.get(), QStringLiteral("sync-ftp-connected.png"));
}

TEST_F(DataSyncFtpScreens, DownloadUnderWay)
{
    startServer(32 * 1024); // slow enough to catch the bar half-way
    putOnServer(QStringLiteral("同期/自宅PC/Quillet3data.zip"), QByteArray(256 * 1024, 'z'));
    openConnected();
    bool taken = false;
    QObject::connect(dialog->ProgressBar1, &QProgressBar::valueChanged, dialog.get(), [&](int value) {
        if (!taken && value > dialog->ProgressBar1->maximum() * 2 / 5) {
            taken = true;
            save(dialog.get(), QStringLiteral("sync-ftp-transfer.png"));
            click(dialog->btnCancel);
        }
    });
    DialogService::script().queueAnswer(mrYes);
    click(dialog->btnDnLoad);
    EXPECT_TRUE(taken);
}
