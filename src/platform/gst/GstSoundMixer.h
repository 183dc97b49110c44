#pragma once
// One output stream for every short sound the process plays. Each player hands over its
// decoded samples; the mixer sums the playing ones in blocks of a few tens of milliseconds
// into a single stream to the sound server. Nine sounds then cost one stream and one write per
// block, where nine pipelines each wrote every 26-ms MP3 frame to a stream of their own. When
// nothing plays, the stream is taken down, with its connection to the server: nothing runs and
// nothing wakes up. A stream whose server went away (a crash, a restart) is noticed by its
// error or by its sink no longer taking data, and is connected afresh at the next sound.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _GstCaps;
struct _GstElement;

namespace zk {

// The samples of one file in the mixer's format (signed 16-bit, interleaved stereo, at
// kMixRate), filled by the player's decoder thread while the mixer may already read them.
struct DecodedSound {
  static constexpr int kChannels = 2;
  std::mutex mutex;
  std::vector<std::int16_t> samples;
  bool complete = false;  // the decoder has delivered the whole file
};

class GstSoundMixer {
 public:
  static constexpr int kMixRate = 44100;

  // The raw format every decoded sound is delivered in and the mix is made in (new caps,
  // owned by the caller).
  static _GstCaps* FormatCaps();

  // The process's mixer, made at its first use (GStreamer must have started).
  static GstSoundMixer& Instance();

  // Starts `owner`'s sound from its first sample, in place of whatever it played before.
  // Returns at once: the stream is started by another thread.
  void Start(const void* owner, std::shared_ptr<DecodedSound> sound);
  // Silences `owner`'s sound. The last one stops the stream, dropping what it still holds.
  void Stop(const void* owner);

  // Whether the stream plays now (or played a moment ago), with no error from its sink, and
  // its sink keeps taking data: then a sound started now is heard.
  bool Healthy();
  // Takes the stream down, with every sound in it, and connects it to the sound server afresh
  // (a server that came back is found; one that is gone refuses). Returns why there is no
  // output, in the media layer's words where it gives them, or empty when there is one. Waits
  // for the server: for the thread that opens a player, never the stream's own.
  std::string Connect();

 private:
  struct Voice {
    const void* owner;
    std::shared_ptr<DecodedSound> sound;
    std::size_t frame;  // the next frame to mix
  };

  using Clock = std::chrono::steady_clock;

  GstSoundMixer();
  static void OnNeedData(_GstElement* source, unsigned length, void* mixer);
  static void ApplyWantedState(_GstElement* pipeline, void* mixer);
  // Notes the stream's errors on the thread that posts them: the stream's, the server
  // connection's, or the one changing the state.
  struct BusWatch;
  // Both with mutex_ held.
  void PushBlock();
  void WantRunning(bool running);

  std::mutex mutex_;
  std::vector<Voice> voices_;
  _GstElement* pipeline_ = nullptr;
  _GstElement* source_ = nullptr;
  _GstElement* sink_ = nullptr;
  bool wantRunning_ = false;
  // When the sink last asked for a block, or the stream was asked to start.
  Clock::time_point lastProgress_;
  // Blocks of silence still to send after the last voice ended, so that its end is played
  // out before the stream stops.
  int tailBlocks_ = 0;
  std::uint64_t framesOut_ = 0;
  std::vector<std::int32_t> sum_;

  // Serialises state changes, which run on GStreamer's helper threads in any order (each
  // applies the latest wish) and on the opening thread (Connect).
  std::mutex stateMutex_;

  // An error of the stream since it was last connected: its output is lost.
  std::atomic<bool> lost_{false};
  // Its text; never held while the state changes, as the change itself may post the error.
  std::mutex errorMutex_;
  std::string errorText_;
};

}  // namespace zk
