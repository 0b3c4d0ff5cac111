// Entry of test_engine.
#include <gtest/gtest.h>

#include "database/fb/Environment.h"

int main(int argc, char* argv[])
{
    // Before any database call, as in bot's main: the engine's lock folder must belong to this user.
    fb::prepareEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fb::shutdownEngine();
    return result;
}
