// Pictures of the sync dialog's file tab for the README. Skipped unless QUILLET_SCREENSHOT_DIR
// names a folder; run under a real display (Xvfb) with Japanese fonts installed:
//   QUILLET_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/test_sync --gtest_filter='DataSyncScreens.*'

#include "DataSyncFixture.h"

#include <QApplication>
#include <QTest>

class DataSyncScreens : public DataSyncFiles
{
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "QUILLET_SCREENSHOT_DIR is not set";
        DataSyncFiles::SetUp();
    }

    void save(TFormDataSync &d, const QString &name)
    {
        d.raise();
        d.activateWindow();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        QTest::qWait(200);
        const QPixmap picture = d.grab();
        ASSERT_FALSE(picture.isNull());
        ASSERT_TRUE(picture.save(QDir(folder).filePath(name))) << name.toStdString();
    }

    QString folder;
};

TEST_F(DataSyncScreens, FileTab)
{
    startA();
    form->setGeometry(80, 60, 300, 500);
    form->show();
    withDialog([&](TFormDataSync &d) {
        d.move(420, 80);
        d.edZipPass->setText(QStringLiteral("Tr4vel-2024"));
        DialogService::script().queueFileName(path("Quillet3data.zip.copy"));
        d.btnUpload->click();
        save(d, QStringLiteral("sync-file-export.png"));
    });
    withDialog([&](TFormDataSync &d) {
        d.move(420, 80);
        d.edZipPass->setText(QStringLiteral("Tr4vel-2024"));
        d.edZipPassDblClick(); // shown unmasked
        DialogService::script().queueFileName(path("Quillet3data.zip.copy"));
        d.btnDnLoad->click();
        save(d, QStringLiteral("sync-file-import.png"));
    });
}
