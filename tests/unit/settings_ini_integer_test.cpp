// The integer rule and the typed reads and writes built on it.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "settings/IniImage.h"
#include "settings/IniInteger.h"
#include "settings/IniValues.h"

namespace zk {
namespace {

TEST(IniInteger, Rule) {
  struct Case {
    std::string text;
    std::optional<int32_t> value;
  };
  // Decimal text takes an optional sign and any number of leading zeros. Hex needs a "$", "0x" or
  // "x" prefix after the sign. Hex keeps 32 bits and wraps: 0xFFFFFFFF is -1 and -0xFFFFFFFF is 1.
  // More than 32 bits, decimal out of range, or any blank fails.
  const std::vector<Case> cases = {
      {"99", 99},
      {"07", 7},
      {"0", 0},
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"00000000000000000002147483647", INT32_MAX},
      {"$1E", 30},
      {"0x1E", 30},
      {"0X1e", 30},
      {"x1e", 30},
      {"X1E", 30},
      {"-0x1", -1},
      {"+$a", 10},
      {"0xFFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"-0x80000000", INT32_MIN},
      {"-0xFFFFFFFF", 1},
      {"0x000000000001", 1},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {"7x", std::nullopt},
      {" 07", std::nullopt},
      {"07 ", std::nullopt},
      {"2147483648", std::nullopt},
      {"+2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0x100000000", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"0x1G", std::nullopt},
      {"1E", std::nullopt},
      {"$-1", std::nullopt},
      {"00x1", std::nullopt},
      {"0b1", std::nullopt},
      {"１２", std::nullopt},  // full-width digits
  };
  // The text is quoted in the failure message so an empty or blank-edged case can be seen.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(IniInteger, Written) {
  // The written form is plain decimal with a minus only for negatives; INT32_MIN comes out whole.
  EXPECT_EQ(FormatIniInteger(0), "0");
  EXPECT_EQ(FormatIniInteger(7), "7");
  EXPECT_EQ(FormatIniInteger(-1), "-1");
  EXPECT_EQ(FormatIniInteger(INT32_MAX), "2147483647");
  EXPECT_EQ(FormatIniInteger(INT32_MIN), "-2147483648");
}

TEST(IniValues, IntegersAndBooleansTakeTheirDefaultWhenTheValueIsNoInteger) {
  const IniImage image = IniImage::Parse(
      "[Data1]\r\n"
      "cb_Min0 = 07\r\n"
      "cb_Sec0=abc\r\n"
      "cb_Hr0=\r\n"
      "ch_Repeat0=2\r\n"
      "ch_Sound0=-1\r\n"
      "ch_TextFlash0=true\r\n"
      "cb_Key0=yes\r\n"
      "cb_KeyAdd0=\r\n");
  // " 07" is trimmed by the image before the rule sees "07", which reads as 7.
  EXPECT_EQ(ReadInteger(image, "Data1", "cb_Min0", 0), 7);
  // Text that is no integer and an empty value both give the caller's default.
  EXPECT_EQ(ReadInteger(image, "Data1", "cb_Sec0", 4), 4);
  EXPECT_EQ(ReadInteger(image, "Data1", "cb_Hr0", 4), 4);
  EXPECT_EQ(ReadInteger(image, "Data2", "cb_Hr0", -3), -3);
  // Any nonzero integer reads as true, so 2 and -1 both do.
  EXPECT_TRUE(ReadBool(image, "Data1", "ch_Repeat0"));
  EXPECT_TRUE(ReadBool(image, "Data1", "ch_Sound0"));
  // "true", "yes", an empty value and a missing key all read as false.
  EXPECT_FALSE(ReadBool(image, "Data1", "ch_TextFlash0"));
  EXPECT_FALSE(ReadBool(image, "Data1", "cb_Key0"));
  EXPECT_FALSE(ReadBool(image, "Data1", "cb_KeyAdd0"));
  EXPECT_FALSE(ReadBool(image, "Data1", "missing"));

  IniImage changed = image;
  // Writing back what was read turns "07" into "7".
  WriteInteger(changed, "Data1", "cb_Min0", ReadInteger(image, "Data1", "cb_Min0", 0));
  WriteBool(changed, "Data1", "ch_Repeat0", true);
  WriteBool(changed, "Data1", "ch_TextFlash0", false);
  EXPECT_EQ(changed.Value("Data1", "cb_Min0"), "7");
  // true is written as "1" and false as "0".
  EXPECT_EQ(changed.Value("Data1", "ch_Repeat0"), "1");
  EXPECT_EQ(changed.Value("Data1", "ch_TextFlash0"), "0");
}

TEST(IniValues, AnEmptyTextIsNotTheDefault) {
  const IniImage image = IniImage::Parse("[Data1]\r\nedt_TimerName0=\r\n");
  // A key that is present with an empty value returns empty; the default applies only when the key
  // or section is missing.
  EXPECT_EQ(ReadString(image, "Data1", "edt_TimerName0", "タイマー1"), "");
  EXPECT_EQ(ReadString(image, "Data2", "edt_TimerName0", "タイマー2"), "タイマー2");
}

}  // namespace
}  // namespace zk
