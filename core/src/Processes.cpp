/*
 * Finds running programs by reading /proc afresh on each call, with nothing cached. readEntry
 * turns one pid into an entry, and processSnapshot does so for every numeric folder. The lookups
 * then filter entries through processMatches, by name, or processInFolder, by name and place. A
 * process may end between these steps; what can no longer be read comes back empty and so matches
 * nothing.
 */
#include "core/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/FileNames.h"

namespace core {

namespace {

std::string readLink(const std::string& path)
{
    char buffer[4096];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    std::string target(buffer, static_cast<std::size_t>(length));
    // The kernel adds this to the link once the executable's file is removed. Uncut, a program
    // still running after its file was replaced would not be found by name.
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

// Takes a single read of at most 4096 bytes, so a longer first argument is cut; strnlen keeps
// within the bytes read when they hold no NUL.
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
    // The std::equal call below reads as many characters from b as a has, so the sizes must agree
    // first.
    if (a.size() != b.size())
        return false;
    if (nameCase == NameCase::Sensitive)
        return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

// The folder part of `path` with its trailing "/", empty without one.
std::string_view folderPart(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Compares text only. The required trailing "/" keeps "/opt/a/" from taking in "/opt/ab/X"; a
// folder given without it matches nothing.
bool inFolder(std::string_view path, std::string_view folder)
{
    return !folder.empty() && folder.back() == '/' && folderPart(path).substr(0, folder.size()) == folder;
}

// Whether `dir` (ending in "/") is a program folder of its own: it holds the program or its database.
bool holdsProgramMarks(const std::string& dir)
{
    for (const char* mark : {"bot", "TRADEBD.FDB"}) {
        if (::access((dir + mark).c_str(), F_OK) == 0)
            return true;
    }
    return false;
}

// Whether `path` lies in `folder` and no folder between them is a program folder of its own: a copy of the program
// placed inside this one (say "test/") minds its own processes.
bool ownedByFolder(std::string_view path, std::string_view folder)
{
    if (!inFolder(path, folder))
        return false;
    std::string_view dir = folderPart(path);
    // Climbs from the file's folder and stops before `folder` itself, which may hold the marks.
    // For "/a/test/python/X" in "/a/" it checks "/a/test/python/" and "/a/test/".
    while (dir.size() > folder.size()) {
        if (holdsProgramMarks(std::string(dir)))
            return false;
        // The last "/" is dropped first; otherwise folderPart would return the same folder and the
        // loop would not end.
        dir = folderPart(dir.substr(0, dir.size() - 1));
    }
    return true;
}

// Doesn't fail for a pid that is gone: both texts are then empty.
ProcessEntry readEntry(int pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    ProcessEntry process;
    process.pid = pid;
    process.exePath = readLink(base + "/exe");
    process.argv0 = readArgv0(base + "/cmdline");
    return process;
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
        // Only names made of digits are processes. all_of is also true for an empty name, hence
        // the second test.
        if (!std::all_of(name, name + strlen(name), [](char c) { return c >= '0' && c <= '9'; }) || !*name)
            continue;
        result.push_back(readEntry(std::atoi(name)));
    }
    ::closedir(proc);
    return result;
}

bool processMatches(const ProcessEntry& entry, std::string_view exeName, NameCase nameCase, NameScope scope)
{
    const std::string wanted = withoutExe(exeName);
    // "" and ".exe" name no program; without this check they could equal the empty file name of a
    // path ending in "/".
    if (wanted.empty())
        return false;
    for (const std::string* name : {&entry.exePath, &entry.argv0}) {
        if (name->empty())
            continue;
        if (sameName(fileNamePart(*name), wanted, nameCase))
            return true;
        // The whole path is compared with the name after its ".exe" is removed, so a caller may
        // pass a full path.
        if (scope == NameScope::FileNameOrPath && sameName(*name, wanted, nameCase))
            return true;
    }
    return false;
}

bool processIdMatches(int pid, std::string_view exeName, NameCase nameCase, NameScope scope)
{
    if (pid <= 0)
        return false;
    return processMatches(readEntry(pid), exeName, nameCase, scope);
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

bool processInFolder(const ProcessEntry& entry, std::string_view exeName, std::string_view folder)
{
    const std::string wanted = withoutExe(exeName);
    // Unlike processMatches, an entry whose executable link is unreadable is turned down here,
    // even if its argv[0] fits.
    if (wanted.empty() || entry.exePath.empty())
        return false;
    if (fileNamePart(entry.exePath) == wanted && ownedByFolder(entry.exePath, folder))
        return true;
    // The executable link shows the target of a symlinked copy, so only argv[0] can still carry
    // the copy's own name.
    if (fileNamePart(entry.argv0) != wanted)
        return false;
    if (!entry.argv0.empty() && entry.argv0.front() == '/')
        return ownedByFolder(entry.argv0, folder);
    // Started as "./X" or "python/X" from some folder: the name is read against where the process was started.
    const std::string cwd = readLink("/proc/" + std::to_string(entry.pid) + "/cwd");
    // Normalising resolves "." and ".." before the text comparison: "/a/" with "./python/X" gives
    // "/a/python/X", while "/a/../b/X" would otherwise pass as lying in "/a/". Symlinks are not
    // followed.
    return !cwd.empty() &&
           ownedByFolder((std::filesystem::path(cwd) / entry.argv0).lexically_normal().string(), folder);
}

std::vector<ProcessEntry> processesInFolder(const std::vector<std::string>& exeNames, std::string_view folder)
{
    std::vector<ProcessEntry> found;
    for (ProcessEntry& entry : processSnapshot()) {
        // One test over all names per process, so a process that fits several names is still added
        // once.
        const bool mine = std::any_of(exeNames.begin(), exeNames.end(), [&](const std::string& name) {
            return processInFolder(entry, name, folder);
        });
        if (mine)
            found.push_back(std::move(entry));
    }
    return found;
}

bool processIdInFolder(int pid, std::string_view exeName, std::string_view folder)
{
    return pid > 0 && processInFolder(readEntry(pid), exeName, folder);
}

} // namespace core
