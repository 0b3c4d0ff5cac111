// The C exports of libcore.so; their C++ counterparts live in the other files of this library.
#include "core/CoreExports.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTimeText.h"
#include "core/Processes.h"
#include "TimeDiff.h"
#include "Wildcard.h"

namespace {

// Copies the text into malloc memory that the C caller owns and returns through CoreFreeText.
// Gives null when memory runs out.
char* newText(std::string_view text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// The list, its array and its strings are separate malloc blocks, which is what CoreFreeList
// expects to release.
CoreStringList* newList(const std::vector<std::string>& items)
{
    auto* list = static_cast<CoreStringList*>(std::malloc(sizeof(CoreStringList)));
    if (!list)
        return nullptr;
    list->count = 0;
    // Asks for at least one slot, because malloc(0) may return null and an empty list would then
    // look like a failure.
    list->items = static_cast<char**>(std::malloc(sizeof(char*) * (items.empty() ? 1 : items.size())));
    if (!list->items) {
        std::free(list);
        return nullptr;
    }
    // A string that could not be copied stays in the list as a counted null item; free ignores
    // null, so CoreFreeList copes with it.
    for (const std::string& item : items)
        list->items[list->count++] = newText(item);
    return list;
}

CoreStringList* newList(std::initializer_list<const char*> items)
{
    return newList(std::vector<std::string>(items.begin(), items.end()));
}

} // namespace

extern "C" {

void CoreFreeText(char* text)
{
    std::free(text);
}

void CoreFreeList(CoreStringList* list)
{
    if (!list)
        return;
    // Strings go first, then the array, then the list, since each step still reads from the block
    // released after it.
    for (int32_t i = 0; i < list->count; ++i)
        std::free(list->items[i]);
    std::free(list->items);
    std::free(list);
}

char* GetCurrentBotVersion(void)
{
    return newText("1.0");
}

char* GetCurrentBotBild(void)
{
    return newText("20261201");
}

CoreStringList* GetAllBirzaList(void)
{
    return newList({"EXMO", "BINANCE", "YOBIT", "HITBTC", "KUNA"});
}

CoreStringList* GetUpdateFileList(void)
{
    return newList({"bot.exe", "Halvert.exe", "Velmora.exe", "gbak.exe", "core.dll", "gfix.exe", "Ostrelle.exe",
                    "Mendolin.exe", "TRADEBD.FDB", "gstat.exe"});
}

CoreStringList* GetListTA(void)
{
    return newList({"EXMO", "BINANCE"});
}

uint16_t GetFreeSpaceConst(void)
{
    return 500;
}

char* GetDate(void)
{
    return newText(core::formatDateTime(core::localNow()));
}

char* GetTimeDiff(int64_t t1, int64_t t2, uint16_t mode, int32_t seconds)
{
    return newText(core::timeDiffText(t1, t2, mode, seconds));
}

// The first match in /proc order as text, or the word "null" without one. Compares file names in
// exact case, while GetTask and KillTask ignore case and accept whole paths too. A null name
// becomes "", which matches nothing.
char* GetPID(const char* exeName)
{
    const auto pids = core::findProcesses(exeName ? exeName : "", core::NameCase::Sensitive,
                                          core::NameScope::FileNameOnly);
    return newText(pids.empty() ? std::string("null") : std::to_string(pids.front()));
}

bool GetTask(const char* exeName)
{
    return !core::findProcesses(exeName ? exeName : "", core::NameCase::Insensitive, core::NameScope::FileNameOrPath)
                .empty();
}

// Sends SIGKILL to every match. The result is overwritten on each turn, so it reports the last
// signal sent; it is also 0 when nothing matched.
int32_t KillTask(const char* exeName)
{
    int32_t result = 0;
    for (const int pid :
         core::findProcesses(exeName ? exeName : "", core::NameCase::Insensitive, core::NameScope::FileNameOrPath))
        result = ::kill(pid, SIGKILL) == 0 ? 1 : 0;
    return result;
}

CoreStringList* GetFindFiles(const char* folderPattern, const char* mask)
{
    // Joined before the split, so the first part may end in the start of a file name: "/data/log"
    // and "*.txt" search "/data" for "log*.txt".
    const std::string pattern = std::string(folderPattern ? folderPattern : "") + (mask ? mask : "");
    const auto slash = pattern.rfind('/');
    // Without a slash the current folder is searched; a slash at position 0 means the root, where
    // substr would give an empty name.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
    const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, not null. Names are returned without
    // their folder, in readdir order.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (core::wildcardMatch(namePattern, entry->d_name))
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return newList(names);
}

int32_t GetFileSize(const char* path, int64_t* size, char** errorText)
{
    // Both outputs are set before any early return, so a failure leaves the size at 0. Either
    // pointer may be null.
    if (size)
        *size = 0;
    if (errorText)
        *errorText = nullptr;
    // Returns the errno value as the result and, if asked, a text that the caller owns as one from
    // newText.
    auto fail = [&](int code) {
        if (errorText)
            *errorText = newText(std::string("I/O error ") + std::to_string(code) + ": " + std::strerror(code) +
                                 ": " + (path ? path : ""));
        return static_cast<int32_t>(code);
    };
    if (!path || !*path)
        return fail(ENOENT);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    if (::close(fd) != 0)
        return fail(errno);
    // A folder opens on Linux, but it is no file to measure.
    if (S_ISDIR(info.st_mode))
        return fail(EISDIR);
    if (size)
        *size = static_cast<int64_t>(info.st_size);
    return 0;
}

} // extern "C"
