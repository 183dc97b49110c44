// MCI's players on the real backend: a sound that plays is taken for playing, and a file that
// MCI may open but cannot play is reported, at the open or at the play, and never taken for
// playing. The bad files are small and fixed: random bytes reached a deadlock in Wine's MPEG
// parser now and then (a close that never returned), and a test must end every time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A file that is not a sound, each of a kind that a user's sound folder can hold.
struct BadSound {
  const char* name;
  std::string bytes;
};

std::vector<BadSound> BadSounds() {
  std::ifstream in(Sound(1), std::ios::binary);
  const std::string real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An MPEG-1 layer III frame header (80 kbit/s, 44.1 kHz, mono), as the default sounds begin.
  const std::string header("\xFF\xFB\x60\xC4", 4);
  return {
      {"text named .mp3", std::string(4000, 'x') + "\r\nnot a sound\r\n"},
      // Cut off inside its first frame: not one whole frame is left. (Cut after it, the file
      // would still be a sound: that frame, lame's tag, decodes to 26 ms of silence.)
      {"a real sound cut off inside its first frame", real.substr(0, 200)},
      {"a frame header followed by zeros", header + std::string(5000, '\0')},
  };
}

// Each try as an alarm makes it: the player closed, opened again and played.
TEST(Win32MediaDeviceTest, AFileThatDoesNotPlayIsReportedAndNeverTakenForPlaying) {
  const fs::path file = fs::temp_directory_path() / "zk-bad-sound.mp3";
  int opened = 0;
  for (const BadSound& bad : BadSounds()) {
    SCOPED_TRACE(bad.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad.bytes;
    Win32MediaDevice device;
    // Again: how soon the decoder gives up can vary from try to try.
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        device.Open(file.string());
      } catch (const Exception& error) {
        EXPECT_FALSE(error.Message().empty());
        std::printf("%s, try %d: reported at the open\n", bad.name, attempt);
        continue;
      }
      ++opened;
      try {
        device.Play();
        ADD_FAILURE() << "try " << attempt << " taken for playing";
      } catch (const Exception& error) {
        EXPECT_FALSE(error.Message().empty());
        std::printf("%s, try %d: reported at the play\n", bad.name, attempt);
      }
    }
  }
  fs::remove(file);
  // Wine 8 opens some of these files and refuses them at the play; Wine 10 refuses them all at
  // the open, where the play's check has nothing to show.
  if (opened == 0)
    GTEST_SKIP() << "every file was refused at the open: the play's check is not shown";
}

}  // namespace
}  // namespace zk
