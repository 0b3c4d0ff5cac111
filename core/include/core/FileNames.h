#pragma once
// The system names its files as on Windows ("bot.exe", "core.dll"); on disk they are Linux files.

#include <string>
#include <string_view>

#include "core/Export.h"

namespace core {

// "X.exe" -> "X", "X.dll" -> "libX.so" (extension case ignored); any other name is returned as it is.
CORE_EXPORT std::string nativeFileName(std::string_view systemName);

// The name with one trailing ".exe" (any case) removed.
CORE_EXPORT std::string withoutExe(std::string_view name);

} // namespace core
