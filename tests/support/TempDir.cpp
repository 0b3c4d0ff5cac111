#include "TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace {

constexpr const char* RootVariable = "KORVEX_TEST_TMP";

// Every temp folder of a test process lies in one root folder that the first process owns. Processes it starts
// (death-test children, second processes) inherit the root through the environment and make their folders inside
// it; a child that ends with _exit cannot remove its own, so the owner removes them all when it ends.
class Root
{
public:
    Root()
    {
        if (const char* inherited = std::getenv(RootVariable); inherited && *inherited) {
            m_path = inherited;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "korvex-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temp folder");
        m_path = pattern;
        m_owned = true;
        ::setenv(RootVariable, m_path.c_str(), 1);
    }

    ~Root()
    {
        if (!m_owned)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_owned = false;
};

const std::filesystem::path& rootFolder()
{
    static Root root;
    return root.path();
}

} // namespace

TempDir::TempDir()
{
    std::string pattern = (rootFolder() / "dir-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temp folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

int fileMode(const std::filesystem::path& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

} // namespace testsupport
