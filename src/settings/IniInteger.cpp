#include "settings/IniInteger.h"

namespace zk {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view HexDigitsAfterPrefix(std::string_view text, bool& isHex) {
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      isHex = true;
      return text.substr(prefix.size());
    }
  }
  isHex = false;
  return text;
}

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool isHex = false;
  const std::string_view digits = HexDigitsAfterPrefix(text, isHex);
  if (digits.empty()) return std::nullopt;

  // Magnitudes are gathered in 64 bits and checked after each digit, so long runs of leading
  // zeros are fine and nothing can wrap.
  const uint64_t base = isHex ? 16 : 10;
  const uint64_t limit = isHex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return std::nullopt;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    if (magnitude > limit) return std::nullopt;
  }
  // Hex digits are a 32-bit pattern; the sign negates that pattern in two's complement.
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

std::string FormatIniInteger(int32_t value) {
  return std::to_string(value);
}

}  // namespace zk
