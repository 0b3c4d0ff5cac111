#include "core/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/FileNames.h"

namespace core {

namespace {

std::string readLink(const std::string& path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    std::string target(buffer, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

std::string readArgv0(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return {};
    // argv[0] runs to the first NUL.
    return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(length)));
}

std::string_view fileNamePart(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool sameName(std::string_view a, std::string_view b, NameCase nameCase)
{
    if (a.size() != b.size())
        return false;
    if (nameCase == NameCase::Sensitive)
        return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

} // namespace

std::vector<ProcessEntry> processSnapshot()
{
    std::vector<ProcessEntry> result;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return result;
    while (const dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (!std::all_of(name, name + strlen(name), [](char c) { return c >= '0' && c <= '9'; }) || !*name)
            continue;
        const std::string base = std::string("/proc/") + name;
        ProcessEntry process;
        process.pid = std::atoi(name);
        process.exePath = readLink(base + "/exe");
        process.argv0 = readArgv0(base + "/cmdline");
        result.push_back(std::move(process));
    }
    ::closedir(proc);
    return result;
}

bool processMatches(const ProcessEntry& entry, std::string_view exeName, NameCase nameCase, NameScope scope)
{
    const std::string wanted = withoutExe(exeName);
    if (wanted.empty())
        return false;
    for (const std::string* name : {&entry.exePath, &entry.argv0}) {
        if (name->empty())
            continue;
        if (sameName(fileNamePart(*name), wanted, nameCase))
            return true;
        if (scope == NameScope::FileNameOrPath && sameName(*name, wanted, nameCase))
            return true;
    }
    return false;
}

bool processIdMatches(int pid, std::string_view exeName, NameCase nameCase, NameScope scope)
{
    if (pid <= 0)
        return false;
    const std::string base = "/proc/" + std::to_string(pid);
    ProcessEntry process;
    process.pid = pid;
    process.exePath = readLink(base + "/exe");
    process.argv0 = readArgv0(base + "/cmdline");
    return processMatches(process, exeName, nameCase, scope);
}

std::vector<int> findProcesses(std::string_view exeName, NameCase nameCase, NameScope scope)
{
    std::vector<int> result;
    for (const ProcessEntry& entry : processSnapshot()) {
        if (processMatches(entry, exeName, nameCase, scope))
            result.push_back(entry.pid);
    }
    return result;
}

} // namespace core
