// The window-manager test runs on a screen of its own with openbox's frames (FramedDisplay.h); where Xvfb or openbox
// is missing, its tests skip and say so.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "FramedDisplay.h"
#include "TestFonts.h"
#include "WindowFit.h"
#include "WindowManagerScreen.h"
#include "database/fb/Environment.h"

namespace {

std::unique_ptr<uitest::FramedDisplay> g_display;

bool onlyListing(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

} // namespace

namespace uitest {

const FramedDisplay* framedDisplay()
{
    return g_display && g_display->failure().empty() ? g_display.get() : nullptr;
}

std::string framedDisplayFailure()
{
    return g_display ? g_display->failure() : std::string("no display was started");
}

} // namespace uitest

int main(int argc, char* argv[])
{
    uitest::pinTestFonts();
    // A small laptop's screen; KORVEX_TEST_SCREEN ("1920x1080") takes another for a look at the windows there.
    int width = uitest::FitScreenWidth;
    int height = uitest::FitScreenHeight;
    if (const char* screen = std::getenv("KORVEX_TEST_SCREEN"))
        if (std::sscanf(screen, "%dx%d", &width, &height) != 2)
            return 2;
    if (!onlyListing(argc, argv))
        g_display = std::make_unique<uitest::FramedDisplay>(width, height);
    if (uitest::framedDisplay()) {
        ::setenv("DISPLAY", g_display->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    fb::prepareEnvironment();
    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    fb::shutdownEngine();
    g_display.reset();
    return result;
}
