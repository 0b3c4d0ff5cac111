/*
 * Checks that the roll lists a hook until it is installed, and that requireAll() ends the program
 * with status 1, naming it.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "services/Hooks.h"

namespace {

std::atomic<bool> fakeInstalled{false};
// The roll calls this function on each query, so flipping the flag is enough to "install" the
// hook.
[[maybe_unused]] const bool enrolled = hookroll::enrol("FakeStepForTheRoll", [] { return fakeInstalled.load(); });

} // namespace

TEST(HookRoll, NamesAHookUntilItIsInstalled)
{
    fakeInstalled = false;
    EXPECT_TRUE(hookroll::missing().contains(QStringLiteral("FakeStepForTheRoll")));
    fakeInstalled = true;
    EXPECT_FALSE(hookroll::missing().contains(QStringLiteral("FakeStepForTheRoll")));
}

TEST(HookRoll, AMissingHookEndsTheProgramNamingIt)
{
    fakeInstalled = false;
    EXPECT_EXIT(hookroll::requireAll(), testing::ExitedWithCode(1), "hook not installed: FakeStepForTheRoll");
}
