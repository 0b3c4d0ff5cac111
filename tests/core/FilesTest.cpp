/*
 * Checks the file search and the file size query against real files in a temporary folder. The
 * search takes a path pattern and a mask that are joined into one Windows-style wildcard. The size
 * query returns a 64-bit size and reports failures through an exception that carries the errno
 * value and the path.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "core/Core.h"

namespace {
// Directory order is not defined, so results are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

class FindFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"01012026.html", "02012026_pump.HTML", "ping.log", "a.b.c", "noext"})
            std::ofstream(dir.file(name)) << "x";
        std::filesystem::create_directory(dir.path() / "sub");
    }
    std::string folder() const { return dir.path().string() + "/"; }
    testsupport::TempDir dir;
};

TEST_F(FindFiles, MatchesWindowsWildcards)
{
    struct Case
    {
        const char* pattern;
        const char* mask;
        std::vector<std::string> expected;
    };
    // Letter case is ignored, and a final .* also matches names without a dot, as on Windows.
    // Folders and the two dot entries are listed too. Eight question marks match the eight
    // characters of 01012026 but not the longer 02012026_pump.
    const Case cases[] = {
        {"*", "", {".", "..", "01012026.html", "02012026_pump.HTML", "a.b.c", "noext", "ping.log", "sub"}},
        {"*", ".*", {".", "..", "01012026.html", "02012026_pump.HTML", "a.b.c", "noext", "ping.log", "sub"}},
        {"*", ".html", {"01012026.html", "02012026_pump.HTML"}},
        {"*_pump", ".html", {"02012026_pump.HTML"}},
        {"????????", ".html", {"01012026.html"}},
        {"PING", ".LOG", {"ping.log"}},
        {"*.", "c", {"a.b.c"}},
        {"nothing*", ".zip", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + c.mask);
        EXPECT_EQ(sorted(core::GetFindFiles(folder() + c.pattern, c.mask)), c.expected);
    }
}

TEST_F(FindFiles, MissingFolderGivesEmptyList)
{
    EXPECT_TRUE(core::GetFindFiles(folder() + "missing/*", ".html").empty());
}

TEST(GetFileSize, GivesTheTrueSizeAlsoPastTwoGiB)
{
    testsupport::TempDir dir;
    const std::string small = dir.file("small.txt");
    std::ofstream(small) << "12345";
    EXPECT_EQ(core::GetFileSize(small), 5);

    // A sparse file costs no disk space.
    const std::string large = dir.file("large.fdb");
    const int fd = ::open(large.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // This is 3221225479 bytes, above the signed 32-bit limit of 2147483647, so a narrowed result
    // would show. The LL suffix keeps the multiplication itself in 64 bits.
    const off_t size = 3LL * 1024 * 1024 * 1024 + 7;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    EXPECT_EQ(core::GetFileSize(large), size);
}

TEST(GetFileSize, SignalsFailuresInsteadOfASize)
{
    testsupport::TempDir dir;
    // A folder exists and can be queried, yet it must fail with EISDIR instead of giving the size
    // of its directory entry.
    const std::pair<std::string, int> cases[] = {
        {dir.file("missing.fdb"), ENOENT},
        {dir.path().string(), EISDIR},
        {"", ENOENT},
    };
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        try {
            core::GetFileSize(path);
            ADD_FAILURE() << "no error signalled";
        } catch (const core::FileSizeError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}
