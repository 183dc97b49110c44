// Sound names, the scan of the sound folder and the order of the sound list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Collation.h"
#include "platform/FileSystem.h"
#include "sound/SoundFiles.h"

namespace fs = std::filesystem;

namespace {

TEST(SoundNamesTest, DefaultNamesAndPaths) {
  EXPECT_EQ(zk::DefaultSoundName(1), "Sound-1.mp3");
  EXPECT_EQ(zk::DefaultSoundName(9), "Sound-9.mp3");
  // The folder is ProgramFolder() with "mp3" appended directly, so ProgramFolder() must already
  // end in a separator.
  EXPECT_EQ(zk::SoundFolder(), zk::ProgramFolder() + "mp3");
  const std::string separator(1, zk::kPathSeparator);
  EXPECT_EQ(zk::SoundPath("Sound-3.mp3"), zk::ProgramFolder() + "mp3" + separator + "Sound-3.mp3");
  // An empty name leaves the folder with its separator, which is no playable file.
  EXPECT_EQ(zk::SoundPath(""), zk::ProgramFolder() + "mp3" + separator);
}

TEST(SoundNamesTest, FileNamePart) {
  const std::string separator(1, zk::kPathSeparator);
  // Gives the text after the last separator, the whole text when there is none, and an empty
  // string when the path ends in a separator.
  EXPECT_EQ(zk::FileNamePart(separator + "a" + separator + "Sound-1.mp3"), "Sound-1.mp3");
  EXPECT_EQ(zk::FileNamePart("Sound-1.mp3"), "Sound-1.mp3");
  EXPECT_EQ(zk::FileNamePart(separator + "a" + separator), "");
}

TEST(FileSearchMP3Test, AppendsFullPathsOfEveryMatchAndCountsThem) {
  std::string pattern = (fs::temp_directory_path() / "zk-sounds-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique name and creates that directory; `pattern`
  // then holds its path.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  for (const char* name : {"b.mp3", ".hidden.mp3", "C.MP3", "readme.txt"}) {
    std::ofstream(dir + "/" + name) << "x";
  }
  // A directory whose name ends in ".mp3" is matched like a file.
  fs::create_directory(dir + "/folder.mp3");

  std::vector<std::string> list{"kept"};
  // Results are appended after "kept", and the count covers only the new entries. Matching ignores
  // case (C.MP3), includes hidden names and the directory, and skips readme.txt.
  EXPECT_EQ(zk::FileSearchMP3(dir, "*.mp3", list), 4);
  // Scan order is not fixed, so the new entries are sorted first; in byte order ".hidden" comes
  // before "C", which comes before "b".
  std::sort(list.begin() + 1, list.end());
  const std::string in = dir + zk::kPathSeparator;
  EXPECT_EQ(list, (std::vector<std::string>{"kept", in + ".hidden.mp3", in + "C.MP3", in + "b.mp3",
                                            in + "folder.mp3"}));

  // A pattern with no match, or a folder that does not exist, returns 0 without throwing and adds
  // nothing.
  EXPECT_EQ(zk::FileSearchMP3(dir, "*.wav", list), 0);
  EXPECT_EQ(zk::FileSearchMP3(dir + "/absent", "*.mp3", list), 0);
  // Still the first entry plus four matches.
  EXPECT_EQ(list.size(), 5u);
  fs::remove_all(dir);
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
  zk::SortSoundPaths(items);
  return items;
}

TEST(SortSoundPathsTest, OrdersByLocaleComparison) {
  struct Case {
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  // Empty and one-item lists come back unchanged, and repeated paths are all kept.
  const Case cases[] = {
      {{}, {}},
      {{"/m/b.mp3"}, {"/m/b.mp3"}},
      // Digits compare as characters: Sound-10 falls between Sound-1 and Sound-2.
      {{"/m/Sound-2.mp3", "/m/Sound-10.mp3", "/m/Sound-1.mp3"},
       {"/m/Sound-1.mp3", "/m/Sound-10.mp3", "/m/Sound-2.mp3"}},
      // Letters first by letter, then lower case before upper case for the same letter.
      {{"/m/B.mp3", "/m/a.mp3", "/m/b.mp3", "/m/A.mp3"},
       {"/m/a.mp3", "/m/A.mp3", "/m/b.mp3", "/m/B.mp3"}},
      {{"/m/z.mp3", "/m/y.mp3", "/m/x.mp3", "/m/w.mp3", "/m/v.mp3"},
       {"/m/v.mp3", "/m/w.mp3", "/m/x.mp3", "/m/y.mp3", "/m/z.mp3"}},
      {{"/m/b.mp3", "/m/b.mp3", "/m/a.mp3", "/m/b.mp3"},
       {"/m/a.mp3", "/m/b.mp3", "/m/b.mp3", "/m/b.mp3"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sorted(c.input), c.expected) << ::testing::PrintToString(c.input);
  }
}

TEST(SortSoundPathsTest, LargeListsComeOutOrderedAndComplete) {
  std::vector<std::string> items;
  // 7919 and 101 share no factor, so k × 7919 mod 101 runs through all 101 numbers in scrambled
  // order. 300 entries then repeat every name two or three times.
  for (int k = 0; k < 300; ++k)
    items.push_back("/m/Sound-" + std::to_string((k * 7919) % 101) + ".mp3");
  std::vector<std::string> sorted = Sorted(items);
  ASSERT_EQ(sorted.size(), items.size());
  // Same size plus permutation means nothing was lost, duplicated or altered.
  EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), items.begin()));
  for (size_t k = 1; k < sorted.size(); ++k) {
    // Order is checked pair by pair against CompareLocale itself rather than a fixed expected
    // list.
    EXPECT_LE(zk::CompareLocale(sorted[k - 1], sorted[k]), 0) << sorted[k - 1] << " " << sorted[k];
  }
}

}  // namespace
