// The size text that closes the scan's status line, such as "57.31 MB".
#pragma once

#include <cstdint>
#include <string>

namespace pairsweep {

// Whole bytes below 1 KB, else two decimals of KB, MB, GB or TB (powers of
// 1024), rounded half up, with "." as the decimal mark whatever the locale.
std::string FormatSize(std::int64_t bytes);

}  // namespace pairsweep
