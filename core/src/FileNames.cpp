/*
 * Maps the system's Windows-style names to Linux ones by their extension alone.
 */
#include "core/FileNames.h"

#include <algorithm>
#include <cctype>

namespace core {

namespace {
bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          // tolower takes only unsigned char values or EOF, hence the casts.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}
} // namespace

std::string withoutExe(std::string_view name)
{
    // Shortens the local view, not the caller's text. Only one suffix goes: "a.exe.exe" gives
    // "a.exe".
    if (endsWithNoCase(name, ".exe"))
        name.remove_suffix(4);
    return std::string(name);
}

std::string nativeFileName(std::string_view systemName)
{
    if (endsWithNoCase(systemName, ".exe"))
        return withoutExe(systemName);
    if (endsWithNoCase(systemName, ".dll")) {
        // "core.dll" is cut to "core" and becomes "libcore.so".
        systemName.remove_suffix(4);
        return "lib" + std::string(systemName) + ".so";
    }
    return std::string(systemName);
}

} // namespace core
