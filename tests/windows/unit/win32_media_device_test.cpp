// MCI's players on the real backend: a sound that plays is taken for playing, and a file that
// MCI opens but does not play (random bytes: under Wine its MPEG parser finds a stream in some
// of them, then gives up at once) fails at Play with the media layer's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/Exception.h"
#include "platform/win32/Win32MediaDevice.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

std::string Sound(int n) {
  return (fs::path(ZELKIT_SOURCE_DIR) / "mp3" / ("Sound-" + std::to_string(n) + ".mp3")).string();
}

TEST(Win32MediaDeviceTest, TheDefaultSoundsPlay) {
  Win32MediaDevice device;
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(Sound(n));
    device.Open(Sound(n));
    EXPECT_NO_THROW(device.Play());
  }
}

TEST(Win32MediaDeviceTest, RandomBytesFailAtOpenOrAtPlay) {
  const fs::path file = fs::temp_directory_path() / "zk-random-bytes.mp3";
  int opened = 0;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::string bytes(5000, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    Win32MediaDevice device;
    try {
      device.Open(file.string());
    } catch (const Exception&) {
      continue;  // reported at the open
    }
    ++opened;
    // Again: how soon the decoder gives up varies from play to play.
    for (int play = 0; play < 3; ++play) {
      try {
        device.Play();
        ADD_FAILURE() << "play " << play << " taken for playing";
      } catch (const Exception& error) {
        EXPECT_FALSE(error.Message().empty());
      }
    }
  }
  fs::remove(file);
  std::printf("%d of 8 files opened\n", opened);
  EXPECT_GT(opened, 0) << "no file to play: the case shows nothing here";
}

}  // namespace
}  // namespace zk
