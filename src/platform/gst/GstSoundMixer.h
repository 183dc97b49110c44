#pragma once
// One output stream for every short sound the process plays. Each player hands over its
// decoded samples; the mixer sums the playing ones in blocks of a few tens of milliseconds
// into a single stream to the sound server. Nine sounds then cost one stream and one write per
// block, where nine pipelines each wrote every 26-ms MP3 frame to a stream of their own. When
// nothing plays, the stream is taken down: nothing runs and nothing wakes up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

 private:
  struct Voice {
    const void* owner;
    std::shared_ptr<DecodedSound> sound;
    std::size_t frame;  // the next frame to mix
  };

  GstSoundMixer();
  static void OnNeedData(_GstElement* source, unsigned length, void* mixer);
  static void ApplyWantedState(_GstElement* pipeline, void* mixer);
  // Both with mutex_ held.
  void PushBlock();
  void WantRunning(bool running);

  std::mutex mutex_;
  std::vector<Voice> voices_;
  _GstElement* pipeline_ = nullptr;
  _GstElement* source_ = nullptr;
  bool wantRunning_ = false;
  // Blocks of silence still to send after the last voice ended, so that its end is played
  // out before the stream stops.
  int tailBlocks_ = 0;
  std::uint64_t framesOut_ = 0;
  std::vector<std::int32_t> sum_;

  // Serialises state changes, which run on GStreamer's helper threads in any order: each
  // applies the latest wish.
  std::mutex stateMutex_;
};

}  // namespace zk
