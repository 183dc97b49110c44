/*
 * Records the test session's audio through a parec child process that writes raw samples into a
 * file, and measures stretches of that recording. The SinkRecorder constructor starts parec with
 * its standard output sent to the file. Samples rereads the whole file on each call, so Count and
 * WaitForMore poll a file that keeps growing. Rms, LoudestWindow and ToneAmplitude work on the
 * vectors that Samples returns. MakeTone builds MP3 tone files with shell commands.
 */
#include "qt/support/SinkRecording.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

// Passed to posix_spawnp so that parec gets this process's environment.
extern char** environ;

namespace zk::test {

namespace fs = std::filesystem;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

SinkRecorder::SinkRecorder(const std::string& monitor, fs::path file) : file_(std::move(file)) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is the file, truncated, so each recorder starts from an empty
  // recording.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string device = "--device=" + monitor;
  std::vector<std::string> args = {"parec",
                                   device,
                                   "--raw",
                                   "--format=s16le",
                                   "--channels=1",
                                   "--rate=44100",
                                   "--latency-msec=30"};
  std::vector<char*> argv;
  // argv points into the strings in args, which stay alive until the spawn has copied them.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // On failure pid_ stays -1, so Started() is false and the destructor signals nothing.
  if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

SinkRecorder::~SinkRecorder() {
  // waitpid reaps the stopped child, so no zombie is left behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::int16_t> SinkRecorder::Samples() const {
  std::ifstream in(file_, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two little-endian bytes make one sample. An odd trailing byte, a sample still being written,
  // is dropped.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    samples[k] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * k]) |
                                           (static_cast<std::uint8_t>(bytes[2 * k + 1]) << 8));
  }
  return samples;
}

bool SinkRecorder::WaitForMore(std::size_t from, double seconds) const {
  // For example, from 1000 with 0.5 seconds wants 1000 + 22050 = 23050 samples. The wait is
  // limited to 20 seconds whatever `seconds` is.
  const std::size_t wanted = from + static_cast<std::size_t>(seconds * kRate);
  return WaitUntil([&] { return Count() >= wanted; }, std::chrono::seconds(20));
}

double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  to = std::min(to, s.size());
  // An empty or reversed range gives 0 instead of dividing by zero.
  if (from >= to) return 0;
  double sum = 0;
  for (std::size_t k = from; k < to; ++k) sum += double(s[k]) * s[k];
  return std::sqrt(sum / double(to - from)) / 32768.0;
}

double LoudestWindow(const std::vector<std::int16_t>& s, std::size_t from) {
  // The window is 2205 samples and the step is 1102, so windows overlap by half. A tail shorter
  // than a window is ignored, and fewer samples than one window give 0.
  const std::size_t window = kRate / 20;
  double loudest = 0;
  for (std::size_t at = from; at + window <= s.size(); at += window / 2) {
    loudest = std::max(loudest, Rms(s, at, at + window));
  }
  return loudest;
}

double ToneAmplitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                     double frequency) {
  // This is the Goertzel recurrence coefficient for the target frequency at kRate.
  const double coefficient = 2 * std::cos(2 * M_PI * frequency / kRate);
  double previous = 0, beforePrevious = 0;
  for (std::size_t k = from; k < to; ++k) {
    const double current = s[k] / 32768.0 + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious -
                       coefficient * previous * beforePrevious;
  // The clamp keeps rounding from producing the square root of a tiny negative power.
  return 2 * std::sqrt(std::max(power, 0.0)) / double(to - from);
}

std::string MakeTone(const fs::path& folder, int frequency, int seconds) {
  const fs::path mp3 =
      folder / ("tone-" + std::to_string(frequency) + "-" + std::to_string(seconds) + ".mp3");
  // The file name holds the pitch and length, so an existing tone is reused. The shared tone.wav
  // intermediate is removed after encoding.
  if (!fs::exists(mp3)) {
    const fs::path wav = folder / "tone.wav";
    const std::string command = "sox -R -D -n -r 44100 -c 1 -b 16 '" + wav.string() + "' synth " +
                                std::to_string(seconds) + " sine " + std::to_string(frequency) +
                                " vol 0.07 && lame --quiet '" + wav.string() + "' '" +
                                mp3.string() + "' && rm '" + wav.string() + "'";
    // A failed command records a test failure, but the path is still returned.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  return mp3.string();
}

}  // namespace zk::test
