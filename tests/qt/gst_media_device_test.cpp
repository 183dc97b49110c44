// The GStreamer player against a real sound server: the test session's PulseAudio null sink,
// whose monitor is recorded with parec while the players play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/gst/GstMediaDevice.h"
#include "qt/support/SinkRecording.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using namespace zk::test;

const fs::path kDefaultSounds = fs::path(ZELKIT_SOURCE_DIR) / "mp3";

// The streams that the session's sound server plays (the recorder's is not one of them).
int ServerStreams() {
  FILE* list = ::popen("pactl list short sink-inputs", "r");
  if (list == nullptr) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(list)) != EOF;) lines += c == '\n';
  return ::pclose(list) == 0 ? lines : -1;
}

// Where a tone of `frequency` first sounds after `from`, in 20-ms steps; 0 when it does not.
size_t ToneOnset(const std::vector<int16_t>& s, size_t from, double frequency) {
  const size_t window = kRate / 50;
  for (size_t at = from; at + window <= s.size(); at += window / 2) {
    if (ToneAmplitude(s, at, at + window, frequency) > 0.03) return at;
  }
  return 0;
}

class GstMediaDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "zk-gst-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  void SetUp() override {
    const char* sink = std::getenv("ZELKIT_NULL_SINK");
    if (sink == nullptr || std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "needs the sound server of scripts/with-desktop";
    }
    recorder_ = std::make_unique<SinkRecorder>(std::string(sink) + ".monitor",
                                               folder_ / ("record-" + std::to_string(++runs_)));
    ASSERT_TRUE(recorder_->Started());
    // Half a second of recording before anything plays: the sink is silent.
    ASSERT_TRUE(recorder_->WaitForMore(0, 0.5)) << "parec records nothing";
    const auto before = recorder_->Samples();
    ASSERT_LT(Rms(before, 0, before.size()), kSilence);
  }

  static std::string Tone(int frequency, int seconds) {
    return MakeTone(folder_, frequency, seconds);
  }

  // Waits until a sound louder than `level` has been recorded after sample `from`.
  bool HeardAfter(size_t from, double level = kAudible) {
    return WaitUntil([&] { return LoudestWindow(recorder_->Samples(), from) > level; }, 15s);
  }

  // Waits until the last 300 ms recorded after `from` are silent.
  bool SilentAfter(size_t from) {
    return WaitUntil(
        [&] {
          const auto s = recorder_->Samples();
          const size_t tail = kRate * 3 / 10;
          return s.size() >= from + tail && Rms(s, s.size() - tail, s.size()) < kSilence;
        },
        15s);
  }

  static inline fs::path folder_;
  static inline int runs_ = 0;
  std::unique_ptr<SinkRecorder> recorder_;
};

TEST_F(GstMediaDeviceTest, OpenStaysSilentAndPlayIsHeard) {
  zk::GstMediaDevice device;
  EXPECT_FALSE(device.IsOpen());
  device.Open((kDefaultSounds / "Sound-1.mp3").string());
  EXPECT_TRUE(device.IsOpen());

  const size_t opened = recorder_->Count();
  ASSERT_TRUE(recorder_->WaitForMore(opened, 0.4));
  EXPECT_LT(LoudestWindow(recorder_->Samples(), opened), kSilence) << "an open player is quiet";

  const size_t played = recorder_->Count();
  device.Play();
  EXPECT_TRUE(HeardAfter(played));
  // A short sound ends by itself; the player stays open until it is closed.
  EXPECT_TRUE(SilentAfter(recorder_->Count()));
  EXPECT_TRUE(device.IsOpen());
}

TEST_F(GstMediaDeviceTest, CloseStopsTheSoundAndThePlaySequenceStartsItAgain) {
  const std::string longTone = Tone(660, 30);
  zk::GstMediaDevice device;
  for (int round = 0; round < 2; ++round) {
    device.Close();
    device.Open(longTone);
    const size_t played = recorder_->Count();
    device.Play();
    ASSERT_TRUE(HeardAfter(played)) << "round " << round;

    device.Close();
    EXPECT_FALSE(device.IsOpen());
    // The tone would go on for half a minute; silence has to come long before.
    EXPECT_TRUE(SilentAfter(recorder_->Count())) << "round " << round;
  }
}

TEST_F(GstMediaDeviceTest, TenPlayersSoundTogether) {
  constexpr int kPlayers = 10;
  std::vector<std::unique_ptr<zk::GstMediaDevice>> devices;
  std::vector<int> frequencies;
  for (int k = 0; k < kPlayers; ++k) {
    frequencies.push_back(400 + 130 * k);
    devices.push_back(std::make_unique<zk::GstMediaDevice>());
    devices.back()->Open(Tone(frequencies.back(), 8));
  }
  const size_t played = recorder_->Count();
  for (auto& device : devices) device->Play();

  // Every tone is present in one and the same second of recording.
  bool allHeard = WaitUntil(
      [&] {
        const auto s = recorder_->Samples();
        if (s.size() < played + kRate) return false;
        const size_t from = s.size() - kRate / 2;
        for (int frequency : frequencies) {
          if (ToneAmplitude(s, from, s.size(), frequency) < 0.03) return false;
        }
        return true;
      },
      20s);
  EXPECT_TRUE(allHeard);

  devices.clear();  // destroying a player closes it
  EXPECT_TRUE(SilentAfter(recorder_->Count()));
}

// Where the first audible stretch after `from` begins, once `seconds` of it are recorded.
size_t FirstSound(const SinkRecorder& recorder, size_t from, double seconds) {
  size_t at = 0;
  WaitUntil(
      [&] {
        const auto s = recorder.Samples();
        const size_t window = kRate / 50;
        for (at = from; at + window <= s.size(); at += window) {
          if (Rms(s, at, at + window) > kAudible) {
            return s.size() >= at + static_cast<size_t>(seconds * kRate);
          }
        }
        return false;
      },
      20s);
  return at;
}

// One second of 500 Hz, then 900 Hz for nine more.
fs::path TwoPartTone(const fs::path& folder) {
  const fs::path twoPart = folder / "two-part.mp3";
  if (fs::exists(twoPart)) return twoPart;
  const fs::path wav = folder / "two-part.wav";
  const std::string command =
      "sox -R -D -n -r 44100 -c 1 -b 16 '" + wav.string() +
      "' synth 1 sine 500 vol 0.07 : synth 9 sine 900 vol 0.07 && lame --quiet '" + wav.string() +
      "' '" + twoPart.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return twoPart;
}

// A player keeps what it built for a file across Close and Open: the sound must still start
// from its first sample at every play sequence, not resume where the last one was cut.
TEST_F(GstMediaDeviceTest, EveryPlaySequenceStartsTheSoundFromItsBeginning) {
  const fs::path twoPart = TwoPartTone(folder_);

  zk::GstMediaDevice device;
  for (int round = 0; round < 3; ++round) {
    device.Open(twoPart.string());
    const size_t played = recorder_->Count();
    device.Play();
    const size_t start = FirstSound(*recorder_, played, 0.3);
    auto s = recorder_->Samples();
    ASSERT_GE(s.size(), start + kRate * 3 / 10) << "round " << round;
    const size_t end = start + kRate / 4;
    EXPECT_GT(ToneAmplitude(s, start, end, 500), 0.03) << "round " << round;
    EXPECT_LT(ToneAmplitude(s, start, end, 900), 0.01) << "round " << round;
    // Let it run into its second part before the next play sequence cuts it.
    ASSERT_TRUE(WaitUntil(
        [&] {
          s = recorder_->Samples();
          return s.size() > start + kRate &&
                 ToneAmplitude(s, s.size() - kRate / 5, s.size(), 900) > 0.03;
        },
        20s))
        << "round " << round;
    // The recording lags the sink a little: the cut sound's tail must not count as the next
    // start. What the sink still buffered must not come back either, which the next round's
    // first stretch would show.
    device.Close();
    ASSERT_TRUE(SilentAfter(recorder_->Count())) << "round " << round;
  }
}

// The players of a process share one output: a sound that joins a playing one starts from its
// own beginning, and closing one player silences its sound alone.
TEST_F(GstMediaDeviceTest, ASoundJoiningAnotherStartsFromItsBeginningAndCloseSilencesOnlyItsOwn) {
  zk::GstMediaDevice steady;
  zk::GstMediaDevice joining;
  steady.Open(Tone(700, 8));
  joining.Open(TwoPartTone(folder_).string());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    steady.Close();
    steady.Open(Tone(700, 8));
    size_t played = recorder_->Count();
    steady.Play();
    ASSERT_TRUE(WaitUntil([&] { return ToneOnset(recorder_->Samples(), played, 700) > 0; }, 15s));

    joining.Close();
    joining.Open(TwoPartTone(folder_).string());
    played = recorder_->Count();
    joining.Play();
    size_t start = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto s = recorder_->Samples();
          start = ToneOnset(s, played, 500);
          return start > 0 && s.size() >= start + kRate * 3 / 10;
        },
        15s));
    auto s = recorder_->Samples();
    const size_t end = start + kRate / 4;
    EXPECT_GT(ToneAmplitude(s, start, end, 500), 0.03) << "the joining sound's first part";
    EXPECT_LT(ToneAmplitude(s, start, end, 900), 0.01) << "not its second part";
    EXPECT_GT(ToneAmplitude(s, start, end, 700), 0.03) << "the first sound goes on";

    // Into the joining sound's second part, then the first player closes.
    ASSERT_TRUE(WaitUntil(
        [&] {
          s = recorder_->Samples();
          return s.size() > start + kRate &&
                 ToneAmplitude(s, s.size() - kRate / 5, s.size(), 900) > 0.03;
        },
        15s));
    steady.Close();
    const size_t closed = recorder_->Count();
    EXPECT_TRUE(WaitUntil(
        [&] {
          s = recorder_->Samples();
          const size_t from = s.size() - kRate / 5;
          return from > closed && ToneAmplitude(s, from, s.size(), 700) < 0.005 &&
                 ToneAmplitude(s, from, s.size(), 900) > 0.03;
        },
        15s))
        << "the closed player's sound stops, the other one's goes on";
    joining.Close();
    ASSERT_TRUE(SilentAfter(recorder_->Count()));
  }
}

// When the last sound has ended or been closed, nothing of the players is left on the sound
// server (no stream kept running or paused), and the next play sequence sounds again; so does
// one that comes while the last sound is being closed.
TEST_F(GstMediaDeviceTest, NoStreamIsLeftOnceTheLastSoundEndsAndTheNextOneStillSounds) {
  const auto noStreams = [] { return WaitUntil([] { return ServerStreams() == 0; }, 10s); };
  std::vector<std::unique_ptr<zk::GstMediaDevice>> devices;
  for (const char* name : {"Sound-3.mp3", "Sound-6.mp3", "Sound-3.mp3"}) {
    devices.push_back(std::make_unique<zk::GstMediaDevice>());
    devices.back()->Open((kDefaultSounds / name).string());
  }
  size_t played = recorder_->Count();
  for (auto& device : devices) device->Play();
  EXPECT_TRUE(HeardAfter(played));
  EXPECT_TRUE(SilentAfter(recorder_->Count()));
  EXPECT_TRUE(noStreams()) << "after the sounds ended by themselves";
  for (auto& device : devices) EXPECT_TRUE(device->IsOpen());

  // Play sequences in quick succession on the only sound: the last one is heard.
  const std::string tone = Tone(600, 8);
  zk::GstMediaDevice& device = *devices.front();
  for (int k = 0; k < 30; ++k) {
    device.Close();
    device.Open(tone);
    device.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(k % 4 * 10));
  }
  played = recorder_->Count();
  EXPECT_TRUE(WaitUntil([&] { return ToneOnset(recorder_->Samples(), played, 600) > 0; }, 15s));
  device.Close();
  EXPECT_TRUE(SilentAfter(recorder_->Count()));
  EXPECT_TRUE(noStreams()) << "after the last sound was closed";

  played = recorder_->Count();
  devices.back()->Play();
  EXPECT_TRUE(HeardAfter(played)) << "a stopped output starts again";
}

// Between two play sequences the file behind a kept player may change on disk: whatever it
// holds then is what plays, and a file that is gone fails to open as it would have at first.
TEST_F(GstMediaDeviceTest, AFileChangedOnDiskBetweenPlaySequencesIsOpenedAfresh) {
  const std::string low = Tone(500, 3);
  const std::string high = Tone(900, 3);
  // The in-place case must not be told apart by size alone.
  ASSERT_EQ(fs::file_size(low), fs::file_size(high));
  const auto copyBytes = [](const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::in | std::ios::out);
    out << in.rdbuf();
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool playable;
  };
  const Case cases[] = {
      {"replaced by a rename",
       [&](const fs::path& sound) {
         fs::copy_file(high, sound.string() + ".new");
         fs::rename(sound.string() + ".new", sound);
       },
       true},
      {"rewritten in place, same size", [&](const fs::path& sound) { copyBytes(high, sound); },
       true},
      {"deleted", [](const fs::path& sound) { fs::remove(sound); }, false},
      {"replaced by a text file",
       [](const fs::path& sound) {
         fs::remove(sound);
         std::ofstream(sound) << "not a sound, only some text\n";
       },
       false},
  };
  zk::GstMediaDevice device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path sound = folder_ / "changing.mp3";
    fs::remove(sound);
    fs::copy_file(low, sound);

    device.Close();
    device.Open(sound.string());
    size_t played = recorder_->Count();
    device.Play();
    size_t start = FirstSound(*recorder_, played, 0.3);
    auto s = recorder_->Samples();
    ASSERT_GT(ToneAmplitude(s, start, start + kRate / 4, 500), 0.03);
    device.Close();
    ASSERT_TRUE(SilentAfter(recorder_->Count()));

    c.change(sound);
    if (!c.playable) {
      try {
        device.Open(sound.string());
        ADD_FAILURE() << "opened " << sound;
      } catch (const zk::Exception& error) {
        EXPECT_NE(error.Message(), "原因不明のエラー");
      }
      EXPECT_FALSE(device.IsOpen());
      device.Play();
      const size_t after = recorder_->Count();
      ASSERT_TRUE(recorder_->WaitForMore(after, 0.4));
      EXPECT_LT(LoudestWindow(recorder_->Samples(), after), kSilence);
      continue;
    }
    device.Open(sound.string());
    played = recorder_->Count();
    device.Play();
    start = FirstSound(*recorder_, played, 0.3);
    s = recorder_->Samples();
    EXPECT_GT(ToneAmplitude(s, start, start + kRate / 4, 900), 0.03);
    EXPECT_LT(ToneAmplitude(s, start, start + kRate / 4, 500), 0.01);
    device.Close();
    ASSERT_TRUE(SilentAfter(recorder_->Count()));
  }
}

TEST_F(GstMediaDeviceTest, OpenFailsWithTheMediaLayersTextAndLeavesThePlayerClosed) {
  const fs::path text = folder_ / "notes.mp3";
  std::ofstream(text) << "not a sound, only some text\n";
  const fs::path empty = folder_ / "empty.mp3";
  std::ofstream{empty};
  const fs::path subfolder = folder_ / "folder.mp3";
  fs::create_directories(subfolder);
  // A FIFO would hold the open until something writes to it; /dev/zero never ends.
  const fs::path fifo = folder_ / "fifo.mp3";
  if (!fs::exists(fifo)) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  }
  const fs::path zero = folder_ / "zero.mp3";
  if (!fs::is_symlink(zero)) fs::create_symlink("/dev/zero", zero);

  zk::GstMediaDevice device;
  for (const fs::path& bad :
       {folder_ / "missing.mp3", subfolder, text, empty, folder_ / "", fifo, zero}) {
    // An open player is closed by the failed open.
    device.Open((kDefaultSounds / "Sound-2.mp3").string());
    try {
      device.Open(bad.string());
      ADD_FAILURE() << "opened " << bad;
    } catch (const zk::Exception& error) {
      // The media layer's own text, not the stand-in for a failure without one.
      EXPECT_FALSE(error.Message().empty()) << bad;
      EXPECT_NE(error.Message(), "原因不明のエラー") << bad;
    }
    EXPECT_FALSE(device.IsOpen()) << bad;
    device.Play();  // on a closed player: nothing, no error
  }
  const size_t after = recorder_->Count();
  ASSERT_TRUE(recorder_->WaitForMore(after, 0.3));
  EXPECT_LT(LoudestWindow(recorder_->Samples(), after), kSilence);
}

TEST_F(GstMediaDeviceTest, NamesAreLocalPathsNeverUrisOrPipelineText) {
  zk::GstMediaDevice device;
  for (const char* name : {"file:%41 ! fakesink #1.mp3", "http:x.mp3", "音 (2).mp3"}) {
    const fs::path odd = folder_ / name;
    fs::copy_file(kDefaultSounds / "Sound-3.mp3", odd, fs::copy_options::overwrite_existing);
    EXPECT_NO_THROW(device.Open(odd.string())) << name;
    EXPECT_TRUE(device.IsOpen()) << name;
  }
  EXPECT_THROW(device.Open("file://" + (kDefaultSounds / "Sound-3.mp3").string()), zk::Exception);
}

}  // namespace
