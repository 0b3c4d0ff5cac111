// Window tests run headless (the offscreen platform unless the caller chose another) with fonts of their own.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "TestFonts.h"
#include "database/fb/Environment.h"

int main(int argc, char* argv[])
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    uitest::pinTestFonts();
    // Before any database call (the activation's window test uses one), as in bot's main.
    fb::prepareEnvironment();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fb::shutdownEngine();
    return result;
}
