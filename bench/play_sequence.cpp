// Time that the play sequence (Close, Open, Play) keeps the user-interface thread busy on the
// GStreamer player, for a short alert and a five-minute file, and the memory an open player
// holds. Run it inside scripts/with-desktop so that the sound goes to the session's sink.
//   bench_play_sequence [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/gst/GstMediaDevice.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// A quiet tone with a slow vibrato as an MP3 file, made with sox and lame.
std::string MakeMp3(const fs::path& folder, const std::string& name, int seconds) {
  const fs::path wav = folder / (name + ".wav");
  const fs::path mp3 = folder / (name + ".mp3");
  const std::string command =
      "sox -R -D -n -r 44100 -c 1 -b 16 '" + wav.string() + "' synth " + std::to_string(seconds) +
      " sine 600 synth sine fmod 5 vol 0.1 && lame --quiet -b 80 '" + wav.string() + "' '" +
      mp3.string() + "' && rm '" + wav.string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not make %s with sox and lame\n", mp3.c_str());
    std::exit(1);
  }
  return mp3.string();
}

struct Timing {
  double close = 0, open = 0, play = 0;
  double Total() const { return close + open + play; }
};

Timing PlaySequence(zk::GstMediaDevice& device, const std::string& path) {
  Timing t;
  const auto start = Clock::now();
  device.Close();
  const auto closed = Clock::now();
  device.Open(path);
  const auto opened = Clock::now();
  device.Play();
  const auto played = Clock::now();
  t.close = Milliseconds(closed - start);
  t.open = Milliseconds(opened - closed);
  t.play = Milliseconds(played - opened);
  return t;
}

Timing Median(std::vector<Timing> runs) {
  const auto middle = [&](auto field) {
    std::vector<double> values;
    for (const Timing& t : runs) values.push_back(t.*field);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  return {middle(&Timing::close), middle(&Timing::open), middle(&Timing::play)};
}

double MedianTotal(const std::vector<Timing>& runs) {
  std::vector<double> totals;
  for (const Timing& t : runs) totals.push_back(t.Total());
  std::sort(totals.begin(), totals.end());
  return totals[totals.size() / 2];
}

double MaxTotal(const std::vector<Timing>& runs) {
  double most = 0;
  for (const Timing& t : runs) most = std::max(most, t.Total());
  return most;
}

void PrintRow(const char* what, const Timing& t, double total, double most) {
  std::printf("%-34s %8.2f %8.2f %8.2f %9.2f %8.2f\n", what, t.close, t.open, t.play, total, most);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string pattern = (fs::temp_directory_path() / "zk-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder = pattern;
  const std::string shortSound = MakeMp3(folder, "three-seconds", 3);
  const std::string longSound = MakeMp3(folder, "five-minutes", 300);

  std::printf("play sequence on the UI thread, milliseconds (median of %d unless noted)\n", runs);
  std::printf("%-34s %8s %8s %8s %9s %8s\n", "", "Close", "Open", "Play", "total", "max");
  try {
    auto device = std::make_unique<zk::GstMediaDevice>();
    const Timing first = PlaySequence(*device, shortSound);
    PrintRow("3 s file, first in process", first, first.Total(), first.Total());

    struct Case {
      const char* label;
      std::string path;
      // How long it sounds before the next play sequence: a moment, as a repeating slot
      // would, so Close cuts real playback; or long after it has been closed, as most
      // alerts come, when the output stream has gone down.
      int soundsMs;
      int quietMs;
    };
    const Case cases[] = {
        {"3 s file, later", shortSound, 100, 0},
        {"3 s file, later, output idle", shortSound, 100, 1000},
        {"5 min file, later", longSound, 100, 0},
    };
    for (const Case& c : cases) {
      std::vector<Timing> timings;
      for (int k = 0; k < runs; ++k) {
        timings.push_back(PlaySequence(*device, c.path));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.soundsMs));
        if (c.quietMs == 0) continue;
        device->Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.quietMs));
      }
      PrintRow(c.label, Median(timings), MedianTotal(timings), MaxTotal(timings));
    }
    // A closed player still keeps its file's pipeline for the next Open: the device goes.
    device.reset();

    // Memory: what one more open player holds, and ten players as the program has them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = ResidentKiB();
    auto one = std::make_unique<zk::GstMediaDevice>();
    one->Open(longSound);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long withOne = ResidentKiB();
    std::vector<std::unique_ptr<zk::GstMediaDevice>> ten;
    for (int k = 0; k < 9; ++k) {
      ten.push_back(std::make_unique<zk::GstMediaDevice>());
      ten.back()->Open(shortSound);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long withTen = ResidentKiB();
    std::printf("\nresident memory (VmRSS)\n");
    std::printf("  process with players closed   %7ld KiB\n", before);
    std::printf("  one open player (5 min file)  %+7ld KiB\n", withOne - before);
    std::printf("  ten open players              %+7ld KiB (%ld KiB each)\n", withTen - before,
                (withTen - before) / 10);
  } catch (const zk::Exception& error) {
    std::fprintf(stderr, "media error: %s\n", error.what());
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);
  return 0;
}
