/*
 * Runs the GoogleTest cases while one Qt application object lives.
 */
#include <QtGlobal>
#include <gtest/gtest.h>

#ifdef QUILLET_GUI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Must come first, as QApplication reads it when constructed; a non-empty value stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
