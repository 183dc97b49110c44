// Which texts the settings file gives back exactly as written, checked against a real write and
// read of the file image, and which sound names the dialog offers.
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

TEST(IniText, ExactlyTheTextsThatReadBackUnchangedAreAccepted) {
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
      {" lead", false, false, false},
      {"trail ", false, false, false},
      {"tab\t", false, false, false},
      {"\x01start", false, false, false},
      {"Tea\r\nbreak", false, false, false},
      {"[Data6]\ncb_Hr0=99", false, false, false},
      {"cr\rinside", false, false, false},
      {"\x83\x65\x83\x58\x83\x67", false, false, false},  // Shift-JIS
      {"cut\xE3\x81", false, false, false},
  };
  for (const Case& c : kCases) {
    const std::string text = c.text;
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_EQ(ReadsBackAsValue(text), c.value);
    EXPECT_EQ(ReadsBackAsKeyLine(text, "v]"), c.key);
    EXPECT_EQ(ReadsBackAsSectionName(text), c.section);
    // What the checks accept is what really comes back unchanged.
    EXPECT_EQ(RoundTrip(Slot::Value, text) == text, c.value);
    EXPECT_EQ(RoundTrip(Slot::Key, text) == text, c.key);
    EXPECT_EQ(RoundTrip(Slot::Section, text) == text, c.section);
  }
}

TEST(IniText, FirstUnfaithfulLineNamesItsSectionAndKey) {
  IniImage image;
  image.SetValue("Data1", "edt_TimerName0", "fine");
  EXPECT_FALSE(FirstUnfaithfulLine(image).has_value());
  image.SetValue("Data2", "s_cb_Sound0", "a\nb");
  image.SetValue("Data3", "edt_TimerName0", " x");
  auto bad = FirstUnfaithfulLine(image);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->section, "Data2");
  EXPECT_EQ(bad->key, "s_cb_Sound0");

  // A hand-edited line read from the file reads back as it was, odd as it looks.
  IniImage handEdited = IniImage::Parse("[Data4]\n[Data4ame0=タイマー5\n;x\n");
  EXPECT_FALSE(FirstUnfaithfulLine(handEdited).has_value());
  handEdited.SetValue("Data4", "[x", "y]");  // would read as a section header
  bad = FirstUnfaithfulLine(handEdited);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->key, "[x");

  IniImage badSection;
  badSection.SetValue(" Data1", "cb_Hr0", "1");
  bad = FirstUnfaithfulLine(badSection);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->section, " Data1");
  EXPECT_EQ(bad->key, "");
}

TEST(IniText, PlainNamesHaveNoControlCharactersNorEndBlanks) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case kCases[] = {
      {"Sound-1.mp3", true},    {"お知らせ 音.mp3", true},
      {"\u3000wide.mp3", true}, {"tab\there.mp3", false},
      {"del\x7F.mp3", false},   {"line\nfeed.mp3", false},
      {"cr\r.mp3", false},      {" lead.mp3", false},
      {"trail.mp3 ", false},    {"\x83\x65\x83\x58\x83\x67.mp3", false},  // テスト in Shift-JIS
  };
  for (const Case& c : kCases) EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace zk
