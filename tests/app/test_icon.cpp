// Quillet's own icon, not a stock one: in the tray, on every window and in the about box.

#include "AppFixture.h"
#include "UnitAboutSimple.h"

#include <QImage>
#include <QLabel>
#include <QSystemTrayIcon>

namespace {

// The expected side of each comparison, read straight from the PNG of that size. Both helpers
// convert to one pixel format because QImage's == also compares formats, so the same picture held
// in two formats would count as different.
QImage ourIcon(int size)
{
    return QImage(QStringLiteral(QUILLET_ICON_DIR "/quillet-%1.png").arg(size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage shown(const QIcon &icon, int size)
{
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class ProgramIcon : public ControllerTest
{
};

TEST_F(ProgramIcon, TrayWindowsAndTheAboutBoxShowQuilletsOwnIcon)
{
    writeAppData(tmp.path());
    start();
    for (const int size : {16, 22, 32, 48}) {
        // A missing file gives a null image, and two null images compare equal, so this check
        // comes first.
        ASSERT_FALSE(ourIcon(size).isNull()) << size;
        EXPECT_EQ(shown(controller->TrayIcon1->icon(), size), ourIcon(size)) << "tray, " << size;
        EXPECT_EQ(shown(mainForm()->windowIcon(), size), ourIcon(size)) << "main window, " << size;
    }
    TFormAboutSimple box(mainForm());
    box.LoadVersionInfo(QCoreApplication::instance());
    // Equal cache keys mean shared icon data, not merely the same look.
    EXPECT_EQ(box.windowIcon().cacheKey(), mainForm()->windowIcon().cacheKey());
    EXPECT_EQ(box.ProgramIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), ourIcon(32));
}
