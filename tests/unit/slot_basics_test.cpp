// Time text, colour names and the error report's text.
#include <gtest/gtest.h>

#include "core/TimerSlots.h"
#include "platform/Application.h"
#include "platform/Color.h"
#include "platform/Exception.h"

namespace zk {
namespace {

// Each field is written with at least two digits and only its last two characters are kept. For
// example, 100 becomes "00", 123 becomes "23" and 7 becomes "07". The value 75 stays as it is with
// nothing carried, and -5 stays "-5".
TEST(TimeTextTest, KeepsTheLastTwoCharactersOfEachField) {
  struct Case {
    int h, m, s;
    const char* text;
  } cases[] = {{0, 0, 0, "00:00:00"},  {23, 59, 59, "23:59:59"},  {1, 2, 3, "01:02:03"},
               {0, 75, 0, "00:75:00"}, {100, 123, 7, "00:23:07"}, {-5, 0, -1, "-5:00:-1"}};
  for (const auto& c : cases) EXPECT_EQ(TimeText(c.h, c.m, c.s), c.text);
}

// Names match ignoring ASCII case, and the clBtnFace, clMenuBar and clHotLight names map to
// SystemColor values instead of fixed RGB triples.
TEST(ColorNameTest, LooksNamesUpIgnoringAsciiCase) {
  struct Case {
    const char* name;
    TColor rgb;
  } cases[] = {{"clRed", RGB(255, 0, 0)},         {"clWHITE", RGB(255, 255, 255)},
               {"clmedgray", RGB(160, 160, 164)}, {"clSkyBlue", RGB(0xA6, 0xCA, 0xF0)},
               {"clCream", RGB(255, 251, 240)},   {"clMoneyGreen", RGB(0xC0, 0xDC, 0xC0)},
               {"clNavy", RGB(0, 0, 0x80)},       {"clBtnFace", SystemColor(15)},
               {"clMenuBar", SystemColor(30)},    {"clHotLight", SystemColor(26)}};
  for (const auto& c : cases) EXPECT_EQ(StringToColor(c.name), c.rgb) << c.name;
  // Together with the clmedgray case, this expects RGB to put red in the low byte and blue in the
  // high one: 160 is 0xA0 and 164 is 0xA4.
  EXPECT_EQ(StringToColor("clMedGray"), 0xA4A0A0);  // blue slightly above red and green
}

// FlashColor takes names without the "cl" prefix, as the failure message below shows.
TEST(ColorNameTest, DialogColoursAllResolve) {
  for (const char* name :
       {"Red", "Maroon", "Blue", "SkyBlue", "Aqua", "Yellow", "Olive", "Cream", "Lime", "Green",
        "Teal", "MoneyGreen", "Fuchsia", "Purple", "MedGray", "White"})
    EXPECT_NO_THROW(FlashColor(name)) << name;
}

TEST(ColorNameTest, NameOutsideTheTableFailsWithItsText) {
  for (const char* name : {"Pink", "", "Red ", "0", "$0000FF", "Gray2"}) {
    try {
      FlashColor(name);
      ADD_FAILURE() << name;
    } catch (const Exception& e) {
      // The message quotes the name with "cl" put in front, so a trailing blank, a number or a "$"
      // colour value is refused like an unknown name.
      EXPECT_EQ(e.Message(), std::string("'cl") + name + "' は整数ではありません");
    }
  }
}

TEST(ErrorReportTest, AddsAFullStopUnlessTheMessageEndsInPunctuationUpToIt) {
  // The cases show that a text ending in the blank, "-" or "." is kept as is. A text ending in "/"
  // or in the wide full stop gets a "." added, and an empty text becomes ".".
  EXPECT_EQ(ErrorReportText("abc"), "abc.");
  EXPECT_EQ(ErrorReportText("abc."), "abc.");
  EXPECT_EQ(ErrorReportText("abc "), "abc ");
  EXPECT_EQ(ErrorReportText("abc-"), "abc-");
  EXPECT_EQ(ErrorReportText("abc/"), "abc/.");
  EXPECT_EQ(ErrorReportText("開けません。"), "開けません。.");
  EXPECT_EQ(ErrorReportText(""), ".");
}

TEST(ApplicationTitleTest, IsTheFileNameUpToItsFirstDotInLowerCaseAfterTheFirstLetter) {
  TApplication app;
  for (auto [path, title] : {std::pair{"/opt/x/Zelkit", "Zelkit"},
                             {"/a.b/ZELKIT.bin", "Zelkit"},
                             {"/x/zel.kit.exe", "zel"},
                             {"/x/MyTimer", "Mytimer"}}) {
    // Only the file name counts, so the dot in "/a.b/" is ignored. The name is cut at its first
    // dot, its first letter is kept as is and the rest is lowered.
    app.SetExeName(path);
    EXPECT_EQ(app.Title(), title);
  }
}

}  // namespace
}  // namespace zk
