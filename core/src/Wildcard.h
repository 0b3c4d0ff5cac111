#pragma once

#include <string_view>

namespace core {

// File-name match with the wildcards the system's callers use: "*" any run of characters, "?" one character,
// letters compared without regard to ASCII case; "*.*" matches every name, as the callers expect.
bool wildcardMatch(std::string_view pattern, std::string_view name);

} // namespace core
