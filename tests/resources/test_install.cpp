// `cmake --install`: the program folder, and the launcher with Quillet's own icon in the user's
// icon theme, all under the user's home.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Install, PutsTheProgramTheLauncherAndItsIconUnderTheHome)
{
    // The temporary directory plays the user's home, and its destructor removes whatever was
    // installed into it.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString prefix = home.filePath(QStringLiteral("opt/Quillet"));
    QProcess install;
    // The child gets the whole system environment with HOME replaced. The launcher and icons are
    // expected below HOME, not below the prefix, so without this the install would write into the
    // real home of whoever runs the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    install.setProcessEnvironment(env);
    install.start(QStringLiteral(CMAKE_COMMAND_PATH),
        {QStringLiteral("--install"), QStringLiteral(QUILLET_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("/Quillet3")));
    QFile launcher(home.filePath(QStringLiteral(".local/share/applications/quillet.desktop")));
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    const QString desktop = QString::fromUtf8(launcher.readAll());
    // The newlines on both sides demand a whole line, so a value such as quillet.png would fail.
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nIcon=quillet\n"))) << desktop.toStdString();
    EXPECT_TRUE(desktop.contains(QStringLiteral("Exec=\"%1/Quillet3\"").arg(prefix))) << desktop.toStdString();

    const QDir icons(home.filePath(QStringLiteral(".local/share/icons/hicolor")));
    EXPECT_TRUE(icons.exists(QStringLiteral("scalable/apps/quillet.svg")));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage png(icons.filePath(QStringLiteral("%1x%1/apps/quillet.png").arg(size)));
        // A missing or unreadable image loads as a null QImage of size 0x0, so this comparison
        // covers existence as well as dimensions.
        EXPECT_EQ(png.size(), QSize(size, size)) << size;
    }
}
