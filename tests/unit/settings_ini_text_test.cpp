// Which texts the settings file holds, checked against a real write and read of the file image,
// which timer names the dialog stores and which sound names it offers.
#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"
#include "settings/IniText.h"

namespace zk {
namespace {

// The text in `slot` of a one-line image, written to bytes and read again; nothing when the
// bytes are refused or the line is not found where it was written. The value that goes with a
// key ends in "]": a key line that also starts with "[" would read as a section header.
enum class Slot { Section, Key, Value };
std::optional<std::string> RoundTrip(Slot slot, const std::string& text) {
  IniImage image;
  const std::string section = slot == Slot::Section ? text : "Data1";
  const std::string key = slot == Slot::Key ? text : "edt_TimerName0";
  image.SetValue(section, key, slot == Slot::Value ? text : "v]");
  try {
    const IniImage read = IniImage::Parse(image.Serialize());
    if (read.Sections().size() != 1 || read.Sections()[0].lines.size() != 1) return std::nullopt;
    const IniSection& s = read.Sections()[0];
    const IniLine& line = s.lines[0];
    if (!line.isKeyLine) return std::nullopt;
    if (slot == Slot::Section) return s.name;
    if (slot == Slot::Key) return line.key;
    return line.text;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// What the reader gives back of a value: codes up to U+0020 at its ends go.
std::string Trimmed(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 0x20) ++start;
  return text.substr(start);
}

TEST(IniText, SectionsAndKeysReadBackUnchangedAndValuesKeepTheirLine) {
  struct Case {
    const char* text;
    bool value, key, section;
  };
  const Case kCases[] = {
      {"Sound-1.mp3", true, true, true},
      {"タイマー1", true, true, true},
      {"", true, true, true},
      {"朝会\u3000", true, true, true},  // a wide blank is not trimmed
      {"a b", true, true, true},
      {"tab\tinside", true, true, true},
      {"del\x7F", true, true, true},
      {"a=b", true, false, true},  // the reader splits a key at its first "="
      {";note", true, false, true},
      {"[x", true, false, true},
      {"x]", true, true, true},
      // A value loses these at its ends, as the reader is designed to; a key or section would
      // no longer be found.
      {" lead", true, false, false},
      {"trail ", true, false, false},
      {"tab\t", true, false, false},
      {"\x01start", true, false, false},
      {"Tea\r\nbreak", false, false, false},
      {"[Data6]\ncb_Hr0=99", false, false, false},
      {"cr\rinside", false, false, false},
      {"\x83\x65\x83\x58\x83\x67", false, false, false},  // Shift-JIS
      {"cut\xE3\x81", false, false, false},
  };
  for (const Case& c : kCases) {
    const std::string text = c.text;
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(FitsAsValue(text), c.value);
    EXPECT_EQ(ReadsBackAsKeyLine(text, "v]"), c.key);
    EXPECT_EQ(ReadsBackAsSectionName(text), c.section);
    // What the checks accept is what really comes back: a value as the reader trims it, in its
    // own line; a key or a section name unchanged.
    EXPECT_EQ(RoundTrip(Slot::Value, text) == Trimmed(text), c.value);
    EXPECT_EQ(RoundTrip(Slot::Key, text) == text, c.key);
    EXPECT_EQ(RoundTrip(Slot::Section, text) == text, c.section);
  }
}

TEST(IniText, FirstLineTheFileCannotHoldNamesItsSectionAndKey) {
  IniImage image;
  image.SetValue("Data1", "edt_TimerName0", " fine ");
  EXPECT_FALSE(FirstLineTheFileCannotHold(image).has_value());
  image.SetValue("Data2", "s_cb_Sound0", "a\nb");
  image.SetValue("Data3", "edt_TimerName0", "x\r");
  auto bad = FirstLineTheFileCannotHold(image);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->section, "Data2");
  EXPECT_EQ(bad->key, "s_cb_Sound0");

  // A hand-edited line read from the file reads back as it was, odd as it looks.
  IniImage handEdited = IniImage::Parse("[Data4]\n[Data4ame0=タイマー5\n;x\n");
  EXPECT_FALSE(FirstLineTheFileCannotHold(handEdited).has_value());
  for (const char* value : {"y]", "y] "}) {  // would read as a section header
    handEdited.SetValue("Data4", "[x", value);
    bad = FirstLineTheFileCannotHold(handEdited);
    ASSERT_TRUE(bad.has_value()) << value;
    EXPECT_EQ(bad->key, "[x");
  }

  IniImage badSection;
  badSection.SetValue(" Data1", "cb_Hr0", "1");
  bad = FirstLineTheFileCannotHold(badSection);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->section, " Data1");
  EXPECT_EQ(bad->key, "");
}

TEST(IniText, StorableNamesHaveNoControlCharactersAndPlainOnesNoEndBlanksEither) {
  struct Case {
    const char* name;
    bool storable, plain;
  };
  const Case kCases[] = {
      {"Sound-1.mp3", true, true},
      {"お知らせ 音.mp3", true, true},
      {"\u3000wide.mp3", true, true},
      {" lead.mp3", true, false},
      {"trail.mp3 ", true, false},
      {"tab\there.mp3", false, false},
      {"del\x7F.mp3", false, false},
      {"line\nfeed.mp3", false, false},
      {"cr\r.mp3", false, false},
      {"\x83\x65\x83\x58\x83\x67.mp3", false, false},  // テスト in Shift-JIS
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsStorableName(c.name), c.storable) << c.name;
    EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
  }
}

}  // namespace
}  // namespace zk
