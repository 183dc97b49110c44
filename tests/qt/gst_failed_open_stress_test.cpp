// Many players failing to open broken sound files, one after another, on the real sound server
// (the PulseAudio null sink of scripts/with-desktop). A failed open tears its pipeline down
// while the decoder's streaming thread may still be linking into the audio sink; done in the
// wrong order that aborts the process inside the PulseAudio client library, so surviving the
// run is the test. ZELKIT_STRESS_SECONDS sets how long it runs: the default 15 s is a smoke
// for every test run; the long form, ZELKIT_STRESS_SECONDS=300, is what caught the abort (it
// took a few thousand failed opens, well under a minute on a quiet machine).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/gst/GstMediaDevice.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPlayers = 9;

int StressSeconds() {
  const char* value = std::getenv("ZELKIT_STRESS_SECONDS");
  const int seconds = value != nullptr ? std::atoi(value) : 0;
  return seconds > 0 ? seconds : 15;
}

class GstFailedOpenStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("ZELKIT_NULL_SINK") == nullptr || std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "needs the sound server of scripts/with-desktop";
    }
    std::string pattern = (fs::temp_directory_path() / "zk-gst-stress-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // The first 700 bytes of a real MP3: it is recognised as MP3 and then ends.
  std::string TruncatedMp3() {
    std::ifstream in(fs::path(ZELKIT_SOURCE_DIR) / "mp3" / "Sound-1.mp3", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Write("truncated.mp3", bytes.substr(0, 700));
  }

  // 20 kB of noise named like a sound.
  std::string RandomBytes() {
    std::mt19937 random(20240601);
    std::string bytes(20 * 1024, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return Write("noise.mp3", bytes);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path folder_;
};

TEST_F(GstFailedOpenStressTest, NinePlayersOpeningBrokenFilesOverAndOverNeverAbort) {
  const std::vector<std::string> broken = {TruncatedMp3(), RandomBytes()};
  std::vector<std::unique_ptr<zk::GstMediaDevice>> players;
  for (int k = 0; k < kPlayers; ++k) players.push_back(std::make_unique<zk::GstMediaDevice>());

  // The expiry sequence of nine repeating slots, as fast as the players allow.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(StressSeconds());
  int opens = 0, failures = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int k = 0; k < kPlayers; ++k) {
      zk::GstMediaDevice& player = *players[k];
      player.Close();
      try {
        player.Open(broken[(opens + k) % broken.size()]);
        player.Play();
      } catch (const zk::Exception&) {
        ++failures;
        EXPECT_FALSE(player.IsOpen());
      }
      ++opens;
    }
  }
  // Most opens fail (that is the path under test); some truncated files may still preroll.
  EXPECT_GT(failures, opens / 2) << opens << " opens";
  std::printf("%d opens, %d failed, in %d s\n", opens, failures, StressSeconds());
}

}  // namespace
