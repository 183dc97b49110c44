#pragma once
// Colour values as the program stores them: red in the low byte, blue in the high byte.
// System colours are an index with the top bit pattern 0xFF000000, resolved per backend.
#include <cstdint>
#include <string>

namespace zk {

using TColor = std::int32_t;

constexpr TColor RGB(int r, int g, int b) {
  return r | (g << 8) | (b << 16);
}
constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0xFF000000u | index);
}
constexpr bool IsSystemColor(TColor c) {
  return (static_cast<std::uint32_t>(c) >> 24) == 0xFF;
}

constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clCream = RGB(255, 251, 240);

// The colour-name conversion over the full name table, ignoring the case of ASCII letters.
// Throws zk::Exception "'<name>' は整数ではありません" for a name outside the table.
TColor StringToColor(const std::string& name);

// The plain RGB of any colour value: system colours take this desktop's palette; clNone and
// clDefault fall back to the button face. Returns 0xRRGGBB as red in the low byte.
TColor ColorToRGB(TColor color);

inline int RedOf(TColor c) {
  return c & 0xFF;
}
inline int GreenOf(TColor c) {
  return (c >> 8) & 0xFF;
}
inline int BlueOf(TColor c) {
  return (c >> 16) & 0xFF;
}

}  // namespace zk
