#include <QtGlobal>

#ifdef VIMBREL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "support/englishplurals.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Drawing tests need fonts and a paint engine but no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    installEnglishPlurals();
    return RUN_ALL_TESTS();
}
