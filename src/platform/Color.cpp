/*
 * Turns colour names into TColor values, and TColor values into plain colour values. StringToColor
 * searches the name table ignoring ASCII case and throws an Exception when nothing matches.
 * ColorToRGB first treats clNone and clDefault as clBtnFace. It then maps a system colour through
 * a fixed light palette by its low byte, and masks any other colour to 24 bits.
 */
#include "platform/Color.h"

#include <array>
#include <string_view>

#include "platform/Exception.h"

namespace zk {
namespace {

struct NamedColor {
  std::string_view name;
  TColor value;
};

// The whole table: sixteen colours the dialog offers, four more fixed ones, the system
// colours by index, and the two special values.
constexpr std::array<NamedColor, 52> kColorTable{{
    {"clBlack", RGB(0, 0, 0)},
    {"clMaroon", RGB(0x80, 0, 0)},
    {"clGreen", RGB(0, 0x80, 0)},
    {"clOlive", RGB(0x80, 0x80, 0)},
    {"clNavy", RGB(0, 0, 0x80)},
    {"clPurple", RGB(0x80, 0, 0x80)},
    {"clTeal", RGB(0, 0x80, 0x80)},
    {"clGray", RGB(0x80, 0x80, 0x80)},
    {"clSilver", RGB(0xC0, 0xC0, 0xC0)},
    {"clRed", RGB(0xFF, 0, 0)},
    {"clLime", RGB(0, 0xFF, 0)},
    {"clYellow", RGB(0xFF, 0xFF, 0)},
    {"clBlue", RGB(0, 0, 0xFF)},
    {"clFuchsia", RGB(0xFF, 0, 0xFF)},
    {"clAqua", RGB(0, 0xFF, 0xFF)},
    {"clWhite", RGB(0xFF, 0xFF, 0xFF)},
    {"clMoneyGreen", RGB(0xC0, 0xDC, 0xC0)},
    {"clSkyBlue", RGB(0xA6, 0xCA, 0xF0)},
    {"clCream", RGB(0xFF, 0xFB, 0xF0)},
    {"clMedGray", RGB(0xA0, 0xA0, 0xA4)},
    {"clActiveBorder", SystemColor(10)},
    {"clActiveCaption", SystemColor(2)},
    {"clAppWorkSpace", SystemColor(12)},
    {"clBackground", SystemColor(1)},
    {"clBtnFace", SystemColor(15)},
    {"clBtnHighlight", SystemColor(20)},
    {"clBtnShadow", SystemColor(16)},
    {"clBtnText", SystemColor(18)},
    {"clCaptionText", SystemColor(9)},
    {"clDefault", clDefault},
    {"clGradientActiveCaption", SystemColor(27)},
    {"clGradientInactiveCaption", SystemColor(28)},
    {"clGrayText", SystemColor(17)},
    {"clHighlight", SystemColor(13)},
    {"clHighlightText", SystemColor(14)},
    {"clHotLight", SystemColor(26)},
    {"clInactiveBorder", SystemColor(11)},
    {"clInactiveCaption", SystemColor(3)},
    {"clInactiveCaptionText", SystemColor(19)},
    {"clInfoBk", SystemColor(24)},
    {"clInfoText", SystemColor(23)},
    {"clMenu", SystemColor(4)},
    {"clMenuBar", SystemColor(30)},
    {"clMenuHighlight", SystemColor(29)},
    {"clMenuText", SystemColor(7)},
    {"clNone", clNone},
    {"clScrollBar", SystemColor(0)},
    {"clWindow", SystemColor(5)},
    {"clWindowFrame", SystemColor(6)},
    {"clWindowText", SystemColor(8)},
    {"cl3DDkShadow", SystemColor(21)},
    {"cl3DLight", SystemColor(22)},
}};

// A light desktop palette, indexed by system colour number.
constexpr std::array<TColor, 31> kSystemPalette{{
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240),
}};

// Compares lengths first, so a prefix such as "clRe" never matches "clRed".
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TColor StringToColor(const std::string& name) {
  // The first row whose name matches ignoring ASCII case wins: "CLRED" and "clRed" both give
  // RGB(0xFF, 0, 0).
  for (const auto& row : kColorTable)
    if (EqualsIgnoringAsciiCase(row.name, name)) return row.value;
  // Every unknown name ends here, an empty one included, so callers such as FlashColor see this
  // Exception.
  throw Exception("'" + name + "' は整数ではありません");
}

TColor ColorToRGB(TColor color) {
  // Neither special value has a colour of its own, so both are treated as clBtnFace before the
  // system-colour test.
  if (color == clNone || color == clDefault) color = clBtnFace;
  if (IsSystemColor(color)) {
    // The low byte indexes the palette: 13 gives RGB(0, 120, 215), and an index of 31 or more
    // falls back to entry 15, RGB(240, 240, 240).
    int index = color & 0xFF;
    return index < static_cast<int>(kSystemPalette.size()) ? kSystemPalette[index]
                                                           : kSystemPalette[15];
  }
  // Any other colour keeps only its low 24 bits, and its top byte is dropped.
  return color & 0xFFFFFF;
}

}  // namespace zk
