/*
 * Each wrapper calls the export of the same name in the global namespace and turns its result into
 * a value the caller owns. Returned texts pass through takeText and returned lists through
 * takeList, which copy the data and then release the original, so no raw pointer reaches the
 * caller. Numbers and flags pass straight through. GetFileSize alone turns a non-zero result code
 * into an exception.
 */
#pragma once
// C++ view of the core exports: owned std types instead of raw allocations, an exception instead of a result code.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/CoreExports.h"

namespace core {

// Raised by GetFileSize when the file cannot be opened or measured; code() is the errno value.
class FileSizeError : public std::runtime_error
{
public:
    FileSizeError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

namespace detail {
// Takes ownership of text: the pointer is dead after the call. Null gives an empty string, so
// callers cannot tell the two apart.
inline std::string takeText(char* text)
{
    std::string result = text ? std::string(text) : std::string();
    CoreFreeText(text);
    return result;
}

inline std::vector<std::string> takeList(CoreStringList* list)
{
    std::vector<std::string> result;
    if (list) {
        // count must not be negative: the cast would turn -1 into a huge size and reserve would
        // throw.
        result.reserve(static_cast<std::size_t>(list->count));
        for (int32_t i = 0; i < list->count; ++i)
            result.emplace_back(list->items[i]);
    }
    CoreFreeList(list);
    return result;
}
} // namespace detail

inline std::string GetCurrentBotVersion() { return detail::takeText(::GetCurrentBotVersion()); }
inline std::string GetCurrentBotBild() { return detail::takeText(::GetCurrentBotBild()); }
inline std::vector<std::string> GetAllBirzaList() { return detail::takeList(::GetAllBirzaList()); }
inline std::vector<std::string> GetUpdateFileList() { return detail::takeList(::GetUpdateFileList()); }
inline std::vector<std::string> GetListTA() { return detail::takeList(::GetListTA()); }
// The leading :: is essential: without it the name finds this wrapper and the call recurses
// forever.
inline std::uint16_t GetFreeSpaceConst() { return ::GetFreeSpaceConst(); }
inline std::string GetDate() { return detail::takeText(::GetDate()); }

inline std::string GetTimeDiff(std::int64_t t1, std::int64_t t2, std::uint16_t mode, std::int32_t seconds)
{
    return detail::takeText(::GetTimeDiff(t1, t2, mode, seconds));
}

inline std::string GetPID(const std::string& exeName) { return detail::takeText(::GetPID(exeName.c_str())); }
inline std::int32_t KillTask(const std::string& exeName) { return ::KillTask(exeName.c_str()); }
inline bool GetTask(const std::string& exeName) { return ::GetTask(exeName.c_str()); }

inline std::vector<std::string> GetFindFiles(const std::string& folderPattern, const std::string& mask)
{
    return detail::takeList(::GetFindFiles(folderPattern.c_str(), mask.c_str()));
}

inline std::int64_t GetFileSize(const std::string& path)
{
    std::int64_t size = 0;
    char* error = nullptr;
    const std::int32_t code = ::GetFileSize(path.c_str(), &size, &error);
    // takeText releases the message before the exception leaves; a null one becomes an empty
    // what().
    if (code != 0)
        throw FileSizeError(code, detail::takeText(error));
    return size;
}

} // namespace core
