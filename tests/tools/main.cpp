// Entry of test_tools.
#include <gtest/gtest.h>

#include "database/fb/Environment.h"

int main(int argc, char* argv[])
{
    // Before any database call, as in the tools' main: the engine's lock folder must belong to this user.
    fb::prepareEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // The tools end their own process; their death tests must not fork a process that runs the engine's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int result = RUN_ALL_TESTS();
    fb::shutdownEngine();
    return result;
}
