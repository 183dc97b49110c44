// Directory listing and file-existence tests on a real temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/headless/HeadlessBackend.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a new folder from mkdtemp and removes it in TearDown, so names never clash
// between tests.
class FolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zk-files-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why pattern.data() is passed and
    // pattern is then read back as the path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The name is UTF-8, which std::filesystem takes as the system's code page on Windows.
  void Touch(const std::string& name) {
    std::ofstream(root_ / std::u8string(name.begin(), name.end())) << "x";
  }

  // Names are sorted so that the expectations do not depend on the order in which ListDirectory
  // returns its entries.
  std::vector<std::string> Names(const std::string& pattern) const {
    std::vector<std::string> names;
    for (const auto& entry : zk::ListDirectory(root_.string(), pattern)) {
      names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

using ListDirectoryTest = FolderFixture;
using FileExistsTest = FolderFixture;

TEST_F(ListDirectoryTest, TakesEveryKindOfEntryThatMatches) {
  Touch("a.mp3");
  Touch(".hidden.mp3");
  Touch("CAMERA.MP3");
  Touch("notes.txt");
  Touch("a.mp3.bak");
  fs::create_directory(root_ / "folder.mp3");

  // Matching ignores case (CAMERA.MP3), takes names starting with a dot and folders, and needs the
  // whole name to match, so a.mp3.bak is left out.
  EXPECT_EQ(Names("*.mp3"),
            (std::vector<std::string>{".hidden.mp3", "CAMERA.MP3", "a.mp3", "folder.mp3"}));

  bool folderSeen = false;
  for (const auto& entry : zk::ListDirectory(root_.string(), "*.mp3")) {
    // isDirectory is set only for the folder, and the folder must appear at all, which the flag
    // afterwards checks.
    EXPECT_EQ(entry.isDirectory, entry.name == "folder.mp3") << entry.name;
    folderSeen |= entry.name == "folder.mp3";
  }
  EXPECT_TRUE(folderSeen);
}

TEST_F(ListDirectoryTest, StarListsAllButTheDotEntries) {
  Touch(".x");
  fs::create_directory(root_ / "sub");
  // "*" takes the hidden ".x" and the folder but never "." or "..".
  EXPECT_EQ(Names("*"), (std::vector<std::string>{".x", "sub"}));
}

TEST_F(ListDirectoryTest, WildcardCases) {
  for (const char* name : {"ab.mp3", "a.mp3", "abc.mp3", "x[1].mp3", "音.mp3"}) Touch(name);
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // "?" is one character, also when the character takes three bytes.
      {"?.mp3", {"a.mp3", "音.mp3"}},
#ifndef _WIN32
      // Windows' own matching lets a "?" just before the dot match no character too (Wine 10
      // does; Wine 8 did not).
      {"??.MP3", {"ab.mp3"}},
#endif
      {"a*b*.mp3", {"ab.mp3", "abc.mp3"}},
      {"*c.mp3", {"abc.mp3"}},
      {"x[1].mp3", {"x[1].mp3"}},  // brackets are plain characters
      {"音.MP3", {"音.mp3"}},
      {"*.wav", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.pattern), c.names) << c.pattern;
}

// A folder that does not exist gives an empty list, with nothing thrown.
TEST_F(ListDirectoryTest, MissingFolderGivesNothing) {
  EXPECT_TRUE(zk::ListDirectory((root_ / "absent").string(), "*").empty());
}

TEST_F(FileExistsTest, OnlyRegularFilesAndLinksToThem) {
  Touch("file.mp3");
  fs::create_directory(root_ / "folder.mp3");
  EXPECT_TRUE(zk::FileExists((root_ / "file.mp3").string()));
  EXPECT_FALSE(zk::FileExists((root_ / "folder.mp3").string()));
  EXPECT_FALSE(zk::FileExists((root_ / "missing.mp3").string()));
  // An empty path is no file.
  EXPECT_FALSE(zk::FileExists(""));

  std::error_code unsupported;
  fs::create_symlink(root_ / "file.mp3", root_ / "link.mp3", unsupported);
  // Links are checked only where they can be made. A link counts only when it leads to a regular
  // file: one to a folder or to a missing target does not.
  if (unsupported) GTEST_SKIP() << "this system makes no symbolic links: " << unsupported.message();
  fs::create_directory_symlink(root_ / "folder.mp3", root_ / "dirlink.mp3");
  fs::create_symlink(root_ / "gone.mp3", root_ / "dangling.mp3");
  EXPECT_TRUE(zk::FileExists((root_ / "link.mp3").string()));
  EXPECT_FALSE(zk::FileExists((root_ / "dirlink.mp3").string()));
  EXPECT_FALSE(zk::FileExists((root_ / "dangling.mp3").string()));
#ifndef _WIN32
  // Neither a FIFO nor a device is a file to read or play.
  ASSERT_EQ(::mkfifo((root_ / "fifo.mp3").c_str(), 0644), 0);
  // /dev/zero is a device, here reached through a link, so the link is followed before the kind of
  // file is judged.
  fs::create_symlink("/dev/zero", root_ / "zero.mp3");
  EXPECT_FALSE(zk::FileExists((root_ / "fifo.mp3").string()));
  EXPECT_FALSE(zk::FileExists((root_ / "zero.mp3").string()));
#endif
}

TEST(ProgramFolderTest, IsTheFolderOfThisExecutable) {
  // The backend tells the application where its executable is.
  zk::HeadlessBackend backend;
  const std::string exe = zk::ExecutablePath();
  ASSERT_TRUE(zk::FileExists(exe)) << exe;
  EXPECT_EQ(fs::path(exe).stem(), "unit_platform_files_test");
  // The program folder is the executable's path with its file name cut off, so it keeps the
  // separator at its end.
  EXPECT_EQ(zk::ProgramFolder(),
            exe.substr(0, exe.size() - fs::path(exe).filename().string().size()));
  EXPECT_EQ(zk::ProgramFolder().back(), zk::kPathSeparator);
}

}  // namespace
