// The test backend's player: what it refuses to open, and what it records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/headless/RecordingMediaDevice.h"

namespace fs = std::filesystem;

namespace {

// A file is opened only when its first bytes read as an MP3 head, a tagged one or a bare frame one
// as these cases show; text, a single byte, an empty file, a directory and a missing path are
// refused whatever their names end with.
TEST(RecordingMediaDeviceTest, OpensOnlyWhatLooksLikeAnMp3File) {
  std::string pattern = (fs::temp_directory_path() / "zk-rec-XXXXXX").string();
  // mkdtemp fills in the Xs of `pattern` in place and makes the directory, so the string then
  // holds the real path; it gives nullptr when it fails.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // Returns the path it wrote, so each case can make its file and name it in one expression.
  const auto write = [&](const char* name, std::string bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  fs::create_directory(dir / "folder.mp3");
  struct Case {
    std::string path;
    bool opens;
  };
  std::vector<Case> cases = {
      {(fs::path(ZELKIT_SOURCE_DIR) / "mp3" / "Sound-1.mp3").string(), true},
      {write("tagged.mp3", "ID3\x04rest"), true},
      {write("frame.mp3", "\xFF\xFB\x90\x00"), true},
      {write("text.mp3", "hello"), false},
      {write("short.mp3", "\xFF"), false},
      {write("empty.mp3", ""), false},
      {(dir / "folder.mp3").string(), false},
      {(dir / "missing.mp3").string(), false},
  };
#ifndef _WIN32
  // Reading the first bytes of a FIFO would wait for a writer: it is refused unread.
  ASSERT_EQ(::mkfifo((dir / "fifo.mp3").c_str(), 0644), 0);
  // A link to an endless device: its name and its target both exist, and it must still be refused.
  fs::create_symlink("/dev/zero", dir / "zero.mp3");
  cases.push_back({(dir / "fifo.mp3").string(), false});
  cases.push_back({(dir / "zero.mp3").string(), false});
#endif
  for (const Case& c : cases) {
    zk::RecordingMediaDevice device;
    if (c.opens) {
      EXPECT_NO_THROW(device.Open(c.path)) << c.path;
    } else {
      // A refusal must be a zk::Exception with a message; any other exception type escapes this
      // catch and fails the test.
      try {
        device.Open(c.path);
        ADD_FAILURE() << "opened " << c.path;
      } catch (const zk::Exception& error) {
        EXPECT_FALSE(error.Message().empty());
      }
    }
    // A refused Open leaves the device closed.
    EXPECT_EQ(device.IsOpen(), c.opens) << c.path;
  }
  fs::remove_all(dir);
}

// Play before Open is recorded but does not play, and a failed Open closes the sound that was open
// and stops it; queries such as IsOpen and IsPlaying are not recorded in Calls, while the failed
// Open is, as "Open " and its path.
TEST(RecordingMediaDeviceTest, RecordsCallsAndPlaysOnlyWhenOpen) {
  const std::string sound = (fs::path(ZELKIT_SOURCE_DIR) / "mp3" / "Sound-2.mp3").string();
  zk::RecordingMediaDevice device;
  device.Play();
  EXPECT_FALSE(device.IsPlaying());
  device.Close();
  device.Open(sound);
  device.Play();
  EXPECT_TRUE(device.IsPlaying());
  EXPECT_EQ(device.OpenPath(), sound);
  EXPECT_THROW(device.Open(sound + ".missing"), zk::Exception);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(device.IsPlaying());
  EXPECT_EQ(device.Calls(), (std::vector<std::string>{"Play", "Close", "Open " + sound, "Play",
                                                      "Open " + sound + ".missing"}));
  device.ClearCalls();
  EXPECT_TRUE(device.Calls().empty());
}

}  // namespace
