#pragma once
// The key symbols of the keys that hot keys may use, by virtual-key code: the symbol's number
// (as X11 and xkbcommon number key symbols) and its name (as xkbcommon, and so the desktop's
// shortcut syntax, spells it). One table for every service that hands a key to the desktop.
#include <cstdint>

namespace zk {

struct KeySymbol {
  std::uint32_t value = 0;     // 0: no key symbol
  const char* name = nullptr;  // null: no key symbol
};

constexpr KeySymbol KeySymbolOf(unsigned virtualKey) {
  constexpr KeySymbol kFunctionKeys[] = {
      {0xFFBE, "F1"}, {0xFFBF, "F2"},  {0xFFC0, "F3"},  {0xFFC1, "F4"},
      {0xFFC2, "F5"}, {0xFFC3, "F6"},  {0xFFC4, "F7"},  {0xFFC5, "F8"},
      {0xFFC6, "F9"}, {0xFFC7, "F10"}, {0xFFC8, "F11"}, {0xFFC9, "F12"},
  };
  if (virtualKey >= 0x70 && virtualKey <= 0x7B) return kFunctionKeys[virtualKey - 0x70];
  switch (virtualKey) {
    case 0x1B:
      return {0xFF1B, "Escape"};
    case 0x91:
      return {0xFF14, "Scroll_Lock"};
    case 0x13:
      return {0xFF13, "Pause"};
    case 0x09:
      return {0xFF09, "Tab"};
    case 0xF4:
      return {0xFF2A, "Zenkaku_Hankaku"};
    case 0x1D:
      return {0xFF22, "Muhenkan"};
    case 0x1C:
      return {0xFF23, "Henkan"};
    case 0xF2:
      return {0xFF27, "Hiragana_Katakana"};
    case 0x2D:
      return {0xFF63, "Insert"};
    case 0x2E:
      return {0xFFFF, "Delete"};
    case 0x24:
      return {0xFF50, "Home"};
    case 0x23:
      return {0xFF57, "End"};
    case 0x21:
      return {0xFF55, "Prior"};
    case 0x22:
      return {0xFF56, "Next"};
    case 0x90:
      return {0xFF7F, "Num_Lock"};
    case 0x2C:
      return {0xFF61, "Print"};
    default:
      return {};
  }
}

}  // namespace zk
