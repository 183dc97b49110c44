// A sound file that changes on disk under a player between its play sequences, a hundred
// times over (replaced by a rename, rewritten in place; a short file that is decoded into
// memory and a long one that has a pipeline of its own): every change is opened afresh, the
// last content is what is heard on the test session's null sink, and what was built for the
// old contents is gone, with its descriptors. GStreamer's leak tracer counts the pipelines
// and buses alive; /proc/self/fd the descriptors.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "platform/gst/GstMediaDevice.h"
#include "qt/support/SinkRecording.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zk::test;

namespace {

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the iterator's own
}

// Pipelines and buses made less those finalised, as GStreamer's leak tracer counts them.
struct Made {
  int pipelines = 0;
  int buses = 0;
  bool operator==(const Made&) const = default;
  Made& operator+=(const Made& more) {
    pipelines += more.pipelines;
    buses += more.buses;
    return *this;
  }
};

void PrintTo(const Made& made, std::ostream* out) {
  *out << made.pipelines << " pipelines and " << made.buses << " buses";
}

// The leak tracer of GST_TRACERS; null when GStreamer runs without it.
GstTracer* LeakTracer() {
  GstTracer* found = nullptr;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* item = tracers; item != nullptr; item = item->next) {
    if (g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") == 0) {
      found = GST_TRACER(item->data);
    }
  }
  g_list_free_full(tracers, gst_object_unref);
  return found;  // the tracers live until GStreamer ends
}

// What was made less what went since the last checkpoint (or the start of tracking), which
// this ends. (The tracer's list of live objects would take them over, so it is not used.)
Made SinceCheckpoint(GstTracer* tracer) {
  Made made;
  GstStructure* checkpoint = nullptr;
  g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
  if (checkpoint == nullptr) return made;
  for (const auto& [field, sign] :
       {std::pair{"objects-created-list", 1}, std::pair{"objects-removed-list", -1}}) {
    const GValue* list = gst_structure_get_value(checkpoint, field);
    for (guint k = 0; list != nullptr && k < gst_value_list_get_size(list); ++k) {
      const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, k));
      const char* type = gst_structure_get_string(entry, "type-name");
      if (g_strcmp0(type, "GstPipeline") == 0) made.pipelines += sign;
      if (g_strcmp0(type, "GstBus") == 0) made.buses += sign;
    }
  }
  gst_structure_free(checkpoint);
  return made;
}

class GstChangingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* sink = std::getenv("ZELKIT_NULL_SINK");
    if (sink == nullptr || std::getenv("PULSE_SERVER") == nullptr) {
      GTEST_SKIP() << "needs the sound server of scripts/with-desktop";
    }
    // Read when GStreamer starts, at the first Open.
    ::setenv("GST_TRACERS", "leaks(filters=\"GstPipeline,GstBus\")", 0);
    std::string pattern = (fs::temp_directory_path() / "zk-gst-changing-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    recorder_ = std::make_unique<SinkRecorder>(std::string(sink) + ".monitor", folder_ / "record");
    ASSERT_TRUE(recorder_->Started());
    ASSERT_TRUE(recorder_->WaitForMore(0, 0.3)) << "parec records nothing";
  }
  void TearDown() override {
    recorder_.reset();
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  fs::path folder_;
  std::unique_ptr<SinkRecorder> recorder_;
};

TEST_F(GstChangingFileTest, AHundredChangesAreEachOpenedAfreshAndLeaveNothingBehind) {
  struct Kind {
    const char* what;
    int seconds;  // up to 20 s a sound is decoded into memory; longer, it gets a pipeline
  };
  for (const Kind kind : {Kind{"short", 1}, Kind{"long", 25}}) {
    SCOPED_TRACE(std::string(kind.what) + " file");
    constexpr int kPitches[2] = {500, 900};
    const std::string tones[2] = {MakeTone(folder_, kPitches[0], kind.seconds),
                                  MakeTone(folder_, kPitches[1], kind.seconds)};
    const fs::path sound = folder_ / "changing.mp3";
    fs::copy_file(tones[0], sound, fs::copy_options::overwrite_existing);
    zk::GstMediaDevice device;
    const auto playSequence = [&] {
      device.Close();
      device.Open(sound.string());
      device.Play();
    };
    // What GStreamer makes once (its registry, thread pools, the server connection) is made
    // by the first rounds; what a player keeps between sequences is there after them.
    for (int round = 0; round < 3; ++round) playSequence();
    // A short file's decoder goes at the first close after it has decoded the whole file; the
    // mixed stream goes down a moment after its last sound.
    std::this_thread::sleep_for(1s);
    device.Close();
    std::this_thread::sleep_for(1s);
    const int descriptors = OpenDescriptors();
    GstTracer* tracer = LeakTracer();
    ASSERT_NE(tracer, nullptr) << "GStreamer's leak tracer does not run";
    g_signal_emit_by_name(tracer, "activity-start-tracking");

    int heard = 0;
    for (int change = 1; change <= 100; ++change) {
      const std::string& next = tones[change % 2];
      if (change % 2 == 0) {
        fs::copy_file(next, sound.string() + ".new", fs::copy_options::overwrite_existing);
        fs::rename(sound.string() + ".new", sound);
      } else {
        std::ifstream in(next, std::ios::binary);
        std::ofstream(sound, std::ios::binary | std::ios::trunc) << in.rdbuf();
      }
      const size_t played = recorder_->Count();
      playSequence();
      // Now and then, what plays is heard: the new content's pitch, not the old one's.
      if (change % 25 != 0) continue;
      const double pitch = kPitches[change % 2];
      const double other = kPitches[1 - change % 2];
      // (Its first tenth of a second may still overlap the end of the sound it cut.)
      size_t onset = 0;
      ASSERT_TRUE(WaitUntil(
          [&] {
            const auto s = recorder_->Samples();
            for (size_t at = played; at + kRate / 5 <= s.size(); at += kRate / 20) {
              if (ToneAmplitude(s, at, at + kRate / 10, pitch) > 0.03) {
                onset = at + kRate / 10;
                return true;
              }
            }
            return false;
          },
          15s))
          << "change " << change;
      ASSERT_TRUE(recorder_->WaitForMore(onset, 0.1));
      const auto s = recorder_->Samples();
      EXPECT_GT(ToneAmplitude(s, onset, onset + kRate / 10, pitch), 0.03) << "change " << change;
      EXPECT_LT(ToneAmplitude(s, onset, onset + kRate / 10, other), 0.01) << "change " << change;
      ++heard;
    }
    EXPECT_EQ(heard, 4);
    device.Close();  // the last change was heard: its decoder is done and goes with the close
    Made left;
    EXPECT_TRUE(WaitUntil([&] { return (left += SinceCheckpoint(tracer)) == Made{}; }, 10s))
        << "left behind: " << ::testing::PrintToString(left);
    g_signal_emit_by_name(tracer, "activity-stop-tracking");
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= descriptors; }, 10s))
        << "before: " << descriptors << "; after: " << OpenDescriptors();
  }
}

}  // namespace
