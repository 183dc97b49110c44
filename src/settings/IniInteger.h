#pragma once
// How integers are spelled in the settings file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

// An optional "+" or "-", then decimal digits within the signed 32-bit range, or a hex prefix
// ("$", "x", "X", "0x", "0X") and hex digits of up to 32 bits, read as the bit pattern of a
// signed 32-bit integer before the sign applies; nothing else around them. Anything else gives
// nothing, and the caller takes its default.
std::optional<int32_t> ParseIniInteger(std::string_view text);

// Decimal digits, "-" before a negative number, no "+" and no leading zeros.
std::string FormatIniInteger(int32_t value);

}  // namespace zk
