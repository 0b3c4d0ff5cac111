/*
 * Checks how Windows program and library names map to Linux file names: an .exe ending is dropped
 * in either case, core.dll becomes libcore.so and other names stay unchanged.
 */
#include <gtest/gtest.h>

#include "core/FileNames.h"

TEST(FileNames, MapsSystemNamesToLinuxFiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"bot.exe", "bot"},       {"Ostrelle.EXE", "Ostrelle"}, {"core.dll", "libcore.so"},
        {"TRADEBD.FDB", "TRADEBD.FDB"}, {"pump0_100", "pump0_100"}, {".exe", ""},
    };
    for (const auto& [system, native] : cases) {
        SCOPED_TRACE(system);
        EXPECT_EQ(core::nativeFileName(system), native);
    }
    EXPECT_EQ(core::withoutExe("bot_EXMO.exe"), "bot_EXMO");
    EXPECT_EQ(core::withoutExe("libcore.so"), "libcore.so");
}
