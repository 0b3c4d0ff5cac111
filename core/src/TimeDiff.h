#pragma once

#include <cstdint>
#include <string>

namespace core {

// Text of the span t1 - t2 (wall-clock milliseconds, whole seconds taken), or of `seconds` when that is not 0.
// Mode 0: "1 дн 1 час 1 мин 1 сек"; mode 1: "1 дн 01:01:01"; any other mode: empty.
std::string timeDiffText(std::int64_t t1, std::int64_t t2, std::uint16_t mode, std::int32_t seconds);

} // namespace core
