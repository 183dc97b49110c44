#pragma once
// Hearing what the players play: the test session's PulseAudio null sink (scripts/with-desktop)
// recorded from its monitor with parec, and what a stretch of that recording holds.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zk::test {

constexpr int kRate = 44100;
constexpr double kSilence = 0.002;  // RMS (full scale = 1) that counts as nothing playing
constexpr double kAudible = 0.02;

// Calls `done` every 50 ms until it is true (returns true) or `limit` has passed (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit);

// Records the null sink's monitor as raw 16-bit mono samples into a file for as long as it
// lives. Only the parec process that it started is stopped.
class SinkRecorder {
 public:
  SinkRecorder(const std::string& monitor, std::filesystem::path file);
  ~SinkRecorder();
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;

  bool Started() const { return pid_ > 0; }
  std::vector<std::int16_t> Samples() const;
  std::size_t Count() const { return Samples().size(); }
  // Waits until `seconds` more of recording exist after sample `from`.
  bool WaitForMore(std::size_t from, double seconds) const;

 private:
  std::filesystem::path file_;
  pid_t pid_ = -1;
};

double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to);
// The loudest 50 ms stretch after `from`.
double LoudestWindow(const std::vector<std::int16_t>& s, std::size_t from);
// Amplitude (full scale = 1) of one frequency in a stretch of samples (Goertzel).
double ToneAmplitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                     double frequency);
// A quiet sine tone as an MP3 file in `folder` (sox and lame), made once per pitch and length.
std::string MakeTone(const std::filesystem::path& folder, int frequency, int seconds);

}  // namespace zk::test
