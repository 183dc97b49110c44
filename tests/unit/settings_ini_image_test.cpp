// The file image: how hand-edited files are read, looked up, changed and written back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "settings/IniImage.h"
#include "settings/IniValues.h"

namespace zk {
namespace {

// Each refused input in BytesThatAreNotUtf8AreRefused must throw an Exception whose Message()
// equals this exact text, whatever kind of malformed byte caused the refusal.
const std::string kMappingError =
    "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません";

// A file as the program writes it: byte-order mark and CR LF after every line.
std::string Written(const std::vector<std::string>& lines) {
  std::string bytes = "\xEF\xBB\xBF";
  // An empty string in `lines` becomes a bare CR LF, which is how the expected outputs spell the
  // empty line written after each section; for example {"[D]", "x=1", ""} gives the mark, then
  // "[D]\r\nx=1\r\n\r\n".
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Reads a fixture byte for byte from the source tree; binary mode keeps its CR LF pairs as they
// are, and a file that cannot be opened yields an empty string.
std::string Fixture(const char* name) {
  const auto path =
      std::filesystem::path(ZELKIT_SOURCE_DIR) / "tests" / "unit" / "settings_fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything before the first header is dropped: the comment, the stray key, the bare line and the
// blank. Inside sections, bare lines are kept but the ";" comment line is not.
TEST(IniImage, HandEditedFileKeepsWhatItDoesNotUseAndChangesOnlyTheFirstMatch) {
  const IniImage read = IniImage::Parse(
      "; written by hand\n"
      "stray=1\n"
      "before any section\n"
      "\n"
      "[System]\n"
      "  Form1Top2 = 10  \n"
      "[Notes]\n"
      "remember the milk\n"
      "[Data2]\n"
      "cb_Min0=1\n"
      "; a comment inside a section\n"
      "Extra=1\n"
      "cb_Min0=2\n"
      "[data3]\n"
      "CB_HR0=5\n"
      "[Data2]\n"
      "cb_Min0=3\n"
      "[Data0]\n"
      "cb_Hr0=7\n"
      "[Data10]\n"
      "cb_Hr0=8\n");

  // Value answers from the first cb_Min0 of the first [Data2]; the later cb_Min0=2 and the second
  // [Data2] with its cb_Min0=3 are never consulted.
  EXPECT_EQ(read.Value("Data2", "cb_Min0"), "1");
  // Section and key names match ignoring ASCII case, so the file's [data3] and CB_HR0 answer both
  // this spelling and the next one.
  EXPECT_EQ(read.Value("Data3", "cb_Hr0"), "5");
  EXPECT_EQ(read.Value("DATA3", "cb_hr0"), "5");
  // The blanks around both the key and the value of "  Form1Top2 = 10  " are trimmed on reading.
  EXPECT_EQ(read.Value("System", "Form1Top2"), "10");
  // Names must match whole: Data0 is found and is not confused with the later [Data10].
  EXPECT_EQ(read.Value("Data0", "cb_Hr0"), "7");

  IniImage changed = read;
  // Only the first cb_Min0 of the first [Data2] is replaced; cb_Min0=2 below it and cb_Min0=3 in
  // the second [Data2] keep their values.
  changed.SetValue("Data2", "cb_Min0", "4");
  // Setting the value the line already has still rewrites that line: the expected output spells
  // the key cb_Hr0 as given here, not CB_HR0, while the header keeps the file's own spelling
  // [data3].
  changed.SetValue("Data3", "cb_Hr0", "5");
  // No [Data4] exists, so a new section holding just this key is appended after the last one,
  // [Data10].
  changed.SetValue("Data4", "cb_Hr0", "1");
  // Each kept line is written without its surrounding blanks, and each section is followed by
  // exactly one empty line.
  EXPECT_EQ(changed.Serialize(), Written({
                                     "[System]",
                                     "Form1Top2=10",
                                     "",
                                     "[Notes]",
                                     "remember the milk",
                                     "",
                                     "[Data2]",
                                     "cb_Min0=4",
                                     "Extra=1",
                                     "cb_Min0=2",
                                     "",
                                     "[data3]",
                                     "cb_Hr0=5",
                                     "",
                                     "[Data2]",
                                     "cb_Min0=3",
                                     "",
                                     "[Data0]",
                                     "cb_Hr0=7",
                                     "",
                                     "[Data10]",
                                     "cb_Hr0=8",
                                     "",
                                     "[Data4]",
                                     "cb_Hr0=1",
                                     "",
                                 }));
}

TEST(IniImage, OnlyTheFirstSectionOfANameIsConsultedAndBareLinesAreNeverKeys) {
  const IniImage image = IniImage::Parse(
      "[Data1]\r\n"
      "cb_Hr0\r\n"
      "[Data1]\r\n"
      "cb_Hr0=3\r\n"
      "cb_Sec0=4\r\n");
  // The first [Data1] holds only "cb_Hr0" without "=", which is no key. Lookup never moves on to
  // the second [Data1], so even cb_Sec0 is not found.
  EXPECT_EQ(image.Value("Data1", "cb_Hr0"), std::nullopt);
  EXPECT_EQ(image.Value("Data1", "cb_Sec0"), std::nullopt);
  EXPECT_EQ(image.Value("Data2", "cb_Hr0"), std::nullopt);

  IniImage changed = image;
  // The key is missing from the first [Data1], which matches "data1" ignoring case, so the new
  // line is added at the end of that section. The second [Data1] keeps its own cb_Sec0=4.
  changed.SetValue("data1", "cb_Sec0", "9");
  EXPECT_EQ(changed.Serialize(), Written({
                                     "[Data1]",
                                     "cb_Hr0",
                                     "cb_Sec0=9",
                                     "",
                                     "[Data1]",
                                     "cb_Hr0=3",
                                     "cb_Sec0=4",
                                     "",
                                 }));
}

TEST(IniImage, EveryKindOfLineEndReadsTheSame) {
  const std::string expected = Written({"[Data1]", "cb_Hr0=1", "x", "", "[Data2]", "cb_Hr0=2", ""});
  // The inputs are, in order: a mark with CR LF, LF only, CR only with no final line end, a mix
  // that adds blank lines ("\n\r\r\n" after x), and the writer's own output. Every blank line
  // disappears; only the empty line written after each section remains.
  const std::vector<std::string> inputs = {
      "\xEF\xBB\xBF[Data1]\r\ncb_Hr0=1\r\nx\r\n[Data2]\r\ncb_Hr0=2\r\n",
      "[Data1]\ncb_Hr0=1\nx\n[Data2]\ncb_Hr0=2\n",
      "[Data1]\rcb_Hr0=1\rx\r[Data2]\rcb_Hr0=2",
      "[Data1]\r\ncb_Hr0=1\rx\n\n\r\r\n[Data2]\ncb_Hr0=2",
      expected,
  };
  // The last input is `expected` itself, so this also checks that Serialize output parses back to
  // the same bytes.
  for (const std::string& input : inputs) {
    EXPECT_EQ(IniImage::Parse(input).Serialize(), expected) << input;
  }
}

TEST(IniImage, SectionHeaders) {
  struct Case {
    std::string line;
    std::string serialized;  // what the line turns into after "[Data1]"
  };
  const std::vector<Case> cases = {
      {"[ Data2\t]", "[Data2]"},
      {"  [Data2]  ", "[Data2]"},
      {"[Data2] ; note", "[Data2] ; note"},  // does not end with "]": a bare line
      {"[]", "[]"},
      {"[", "["},
      {"[a=b]", "[a=b]"},
      {"[[x]]", "[[x]]"},
  };
  for (const Case& c : cases) {
    // Each line follows [Data1], so a header shows up as a new section after [Data1]'s closing
    // empty line, while anything else stays a line of [Data1].
    const std::string bytes = IniImage::Parse("[Data1]\n" + c.line + "\n").Serialize();
    // A serialized form ending in "]" marks a header. "[ Data2\t]" and "  [Data2]  " lose their
    // blanks, while "[]", "[a=b]" and "[[x]]" are kept as headers as written. "[" and the line
    // with a trailing note remain bare lines.
    const bool isHeader = c.serialized.ends_with("]");
    EXPECT_EQ(bytes, isHeader ? Written({"[Data1]", "", c.serialized, ""})
                              : Written({"[Data1]", c.serialized, ""}))
        << c.line;
  }
}

TEST(IniImage, ValuesAreTrimmedOfAsciiBlanksOnlyAndComeBackWhole) {
  struct Case {
    std::string line;
    std::optional<std::string> value;
    std::string writtenBack;
  };
  // Only codes up to the blank are trimmed (tab, \x01, \x1F); the wide blank U+3000 stays at
  // either end. The key ends at the first "=", so "== x" leaves "= x", and ";" or quotes inside a
  // value are kept.
  const std::vector<Case> cases = {
      {"edt_TimerName0=  朝会  ", "朝会", "edt_TimerName0=朝会"},
      {"edt_TimerName0=\t\x01朝会\x1F", "朝会", "edt_TimerName0=朝会"},
      {"edt_TimerName0=朝会\u3000", "朝会\u3000", "edt_TimerName0=朝会\u3000"},
      {"edt_TimerName0=\u3000朝会", "\u3000朝会", "edt_TimerName0=\u3000朝会"},
      {"edt_TimerName0=a=b;c", "a=b;c", "edt_TimerName0=a=b;c"},
      {"edt_TimerName0=\"x\" 'y'", "\"x\" 'y'", "edt_TimerName0=\"x\" 'y'"},
      {"edt_TimerName0=", "", "edt_TimerName0="},
      {"  edt_TimerName0  =  ", "", "edt_TimerName0="},
      {"edt_TimerName0 == x", "= x", "edt_TimerName0== x"},
  };
  for (const Case& c : cases) {
    const IniImage image = IniImage::Parse("[Data1]\r\n" + c.line + "\r\n");
    EXPECT_EQ(image.Value("Data1", "edt_TimerName0"), c.value) << c.line;
    IniImage changed = image;
    // value_or("?") only guards a missing value; every case finds one. The written line therefore
    // carries the trimmed value, showing that writing does not restore the blanks.
    changed.SetValue("Data1", "edt_TimerName0", c.value.value_or("?"));
    EXPECT_EQ(changed.Serialize(), Written({"[Data1]", c.writtenBack, ""})) << c.line;
  }
}

TEST(IniImage, NewKeysGoToTheEndOfTheirSectionAndNewSectionsToTheEndOfTheFile) {
  IniImage image = IniImage::Parse("[data5]\r\nnote\r\n[System]\r\nForm1Top2=1\r\n");
  // "Data5" matches [data5], and the new key goes after the bare line "note" at the end of that
  // section, ahead of [System].
  image.SetValue("Data5", "cb_Hr0", "1");
  // No Data1 section exists, so one is appended after [System].
  image.SetValue("Data1", "cb_Hr0", "2");
  // The second call finds the new section and key ignoring case and replaces the whole line. The
  // key is then written as CB_HR0 while the header keeps "Data1".
  image.SetValue("DATA1", "CB_HR0", "3");
  EXPECT_EQ(image.Serialize(), Written({
                                   "[data5]",
                                   "note",
                                   "cb_Hr0=1",
                                   "",
                                   "[System]",
                                   "Form1Top2=1",
                                   "",
                                   "[Data1]",
                                   "CB_HR0=3",
                                   "",
                               }));
}

TEST(IniImage, BytesThatAreNotUtf8AreRefused) {
  const std::vector<std::string> inputs = {
      std::string("\xFF\xFE[\0D\0a\0t\0a\0\x31\0]\0\r\0\n\0", 20),       // UTF-16 LE with its mark
      std::string("\xFE\xFF\0[\0D\0a\0t\0a\0\x31\0]", 16),               // UTF-16 BE with its mark
      "[Data1]\r\nedt_TimerName0=\x83\x5E\x83\x43\x83\x7D\x81\x5B\r\n",  // code page 932
      "\xEF\xBB\xBF[Data1]\r\nx=\xC0\xAF\r\n",                           // overlong "/"
      "[Data1]\r\nx=\xED\xA0\x80\r\n",                                   // surrogate
      "[Data1]\r\nx=\xF4\x90\x80\x80\r\n",                               // above U+10FFFF
      "[Data1]\r\nx=\xE3\x81",                                           // cut short
      "\xEF\xBB",                                                        // half a mark
  };
  // Each input from UTF-16 to a mark cut short must be refused with the one message; an input that
  // parses is reported with its bytes printed readably.
  for (const std::string& input : inputs) {
    try {
      IniImage::Parse(input);
      ADD_FAILURE() << "accepted: " << testing::PrintToString(input);
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), kMappingError);
    }
  }
  // The largest code point, U+FFFF and a stray U+FEFF after the mark are all well-formed.
  EXPECT_NO_THROW(IniImage::Parse("\xEF\xBB\xBF\xEF\xBB\xBF[D]\r\nx=\xF4\x8F\xBF\xBF\xEF\xBF\xBF"));
}

TEST(IniImage, WrittenLayout) {
  // An empty image serializes to the byte-order mark alone, with no line ends at all.
  EXPECT_EQ(IniImage().Serialize(), "\xEF\xBB\xBF");

  IniImage image;
  image.SetValue("Data1", "cb_Hr0", "0");
  // One section is written as its header, its line and the empty line that closes it.
  EXPECT_EQ(image.Serialize(), "\xEF\xBB\xBF[Data1]\r\ncb_Hr0=0\r\n\r\n");
}

// What the first shutdown writes without a settings file: the writers in slot-table order on
// an empty image give the 123 lines byte for byte, and reading them back changes nothing.
TEST(IniImage, FirstShutdownFile) {
  const std::string expected = Fixture("first_shutdown.ini");
  // Fixture returns an empty string when the file cannot be read, so the test stops here instead
  // of comparing against nothing.
  ASSERT_FALSE(expected.empty());

  IniImage image;
  WriteInteger(image, "System", "Form1Top2", 156);
  WriteInteger(image, "System", "Form1Left2", 225);
  WriteInteger(image, "System", "Form1ClientHeight2", 249);
  WriteInteger(image, "System", "Form1ClientWidth2", 333);
  // Each of the nine Data sections gets 11 keys. Counting headers and closing empty lines, that is
  // 6 lines for System plus 9 × 13 = 117, the 123 lines checked below.
  for (int n = 1; n <= 9; ++n) {
    const std::string section = "Data" + std::to_string(n);
    for (const char* key : {"cb_Hr0", "cb_Min0", "cb_Sec0", "cb_Key0", "cb_KeyAdd0"}) {
      WriteInteger(image, section, key, 0);
    }
    // WriteBool stores false as "0", as the integer tests check through Value.
    WriteBool(image, section, "ch_Repeat0", false);
    WriteBool(image, section, "ch_Sound0", false);
    WriteString(image, section, "s_cb_Sound0", "Sound-" + std::to_string(n) + ".mp3");
    WriteBool(image, section, "ch_TextFlash0", false);
    WriteString(image, section, "edt_TimerName0", "タイマー" + std::to_string(n));
    WriteString(image, section, "cb_TextFlashColor0", "Red");
  }
  const std::string bytes = image.Serialize();
  EXPECT_EQ(bytes, expected);
  // The file ends with the empty line that closes the last section.
  EXPECT_TRUE(bytes.ends_with("\r\n\r\n"));
  size_t lines = 0;
  // Counts CR LF pairs. Resuming the search two bytes past each match counts both pairs of
  // "\r\n\r\n", each once; the mark contains no line end.
  for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 123u);
  // Reading the file and writing it again must reproduce it byte for byte.
  EXPECT_EQ(IniImage::Parse(bytes).Serialize(), bytes);
}

}  // namespace
}  // namespace zk
