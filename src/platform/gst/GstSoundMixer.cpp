// The process-wide mixed output: appsrc ! audioconvert ! the audio sink.
#include "platform/gst/GstSoundMixer.h"

#include <gst/gst.h>

#include <algorithm>
#include <limits>

#include "platform/gst/GstAudioOutput.h"

namespace zk {

namespace {

// One block is one write to the sound server: long enough that nine sounds cost a few dozen
// wake-ups a second, short enough that a sound joining a playing mix is not late.
constexpr int kBlockFrames = GstSoundMixer::kMixRate / 50;  // 20 ms
// Silence sent after the last sound ends, longer than the sink holds, so that stopping the
// stream does not cut the sound's end.
constexpr int kTailBlocks = 5;
// A running stream's sink asks for a block every 20 ms; one that has asked for nothing this
// long has stopped taking data (a server that hangs, a stream that failed without a word).
constexpr auto kStallLimit = std::chrono::seconds(3);
// How long after its sink last took data a stream that is going down still counts as having
// its server.
constexpr auto kJustRan = std::chrono::milliseconds(500);
constexpr const char* kElementsMissing = "GStreamer の要素を作成できません";

}  // namespace

GstCaps* GstSoundMixer::FormatCaps() {
  return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout",
                             G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, kMixRate, "channels",
                             G_TYPE_INT, DecodedSound::kChannels, nullptr);
}

GstSoundMixer& GstSoundMixer::Instance() {
  // Never destroyed: players may still close while the process ends.
  static GstSoundMixer* mixer = new GstSoundMixer();
  return *mixer;
}

struct GstSoundMixer::BusWatch {
  static GstBusSyncReply OnMessage(GstBus* bus, GstMessage* message, gpointer mixer);
};

GstBusSyncReply GstSoundMixer::BusWatch::OnMessage(GstBus* /*bus*/, GstMessage* message,
                                                   gpointer self) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    auto* mixer = static_cast<GstSoundMixer*>(self);
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    {
      std::lock_guard<std::mutex> lock(mixer->errorMutex_);
      if (mixer->errorText_.empty() && error != nullptr && error->message != nullptr) {
        mixer->errorText_ = error->message;
      }
    }
    g_clear_error(&error);
    mixer->lost_ = true;
  }
  gst_message_unref(message);  // a dropped message is the handler's to unref
  return GST_BUS_DROP;
}

GstSoundMixer::GstSoundMixer() : sum_(kBlockFrames * DecodedSound::kChannels) {
  pipeline_ = gst_pipeline_new("zelkit-mix");
  source_ = gst_element_factory_make("appsrc", nullptr);
  GstElement* converter = gst_element_factory_make("audioconvert", nullptr);
  GstElement* sink = MakeAudioSink(SinkUse::kMix);
  if (source_ == nullptr || converter == nullptr || sink == nullptr) {
    // Without its elements there is no output: Connect says so at every open.
    for (GstElement* element : {source_, converter, sink}) {
      if (element) gst_object_unref(gst_object_ref_sink(element));
    }
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    source_ = nullptr;
    return;
  }
  GstCaps* caps = FormatCaps();
  // The source's own queue holds at most one block: the mix is made when the sink takes it.
  g_object_set(source_, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE,
               "max-bytes", guint64(kBlockFrames * DecodedSound::kChannels * 2), nullptr);
  gst_caps_unref(caps);
  g_signal_connect(source_, "need-data", G_CALLBACK(&GstSoundMixer::OnNeedData), this);
  gst_bin_add_many(GST_BIN(pipeline_), source_, converter, sink, nullptr);
  gst_element_link_many(source_, converter, sink, nullptr);
  sink_ = sink;
  // Nobody reads this bus: its errors are noted as they are posted, and every message dropped.
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, &BusWatch::OnMessage, this, nullptr);
  gst_object_unref(bus);
}

bool GstSoundMixer::Healthy() {
  if (pipeline_ == nullptr || lost_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::duration quiet = Clock::now() - lastProgress_;
  // A stream going down because its last sound was just closed (a play sequence that cuts
  // its own sound) had a server a moment ago: starting it again needs no new connection.
  return quiet < (wantRunning_ ? kStallLimit : kJustRan);
}

// Stopped is NULL (WantRunning), so the stream is not running here, or has failed: nothing in
// it is worth keeping. The connection is made at READY, where the sink opens its device.
std::string GstSoundMixer::Connect() {
  if (pipeline_ == nullptr) return kElementsMissing;
  std::lock_guard<std::mutex> stateLock(stateMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.clear();
    wantRunning_ = false;
    tailBlocks_ = 0;
    framesOut_ = 0;
  }
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    errorText_.clear();
  }
  lost_ = false;
  std::string problem;
  if (gst_element_set_state(pipeline_, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    problem = errorText_.empty() ? kNoOutputText : errorText_;
  } else if (PlaysNowhere(sink_)) {
    problem = kNoOutputText;
  }
  if (!problem.empty()) gst_element_set_state(pipeline_, GST_STATE_NULL);
  return problem;
}

void GstSoundMixer::Start(const void* owner, std::shared_ptr<DecodedSound> sound) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pipeline_ == nullptr) return;
  auto voice = std::find_if(voices_.begin(), voices_.end(),
                            [&](const Voice& v) { return v.owner == owner; });
  if (voice != voices_.end()) {
    *voice = {owner, std::move(sound), 0};
  } else {
    voices_.push_back({owner, std::move(sound), 0});
  }
  tailBlocks_ = 0;
  WantRunning(true);  // a stopped stream starts and its source asks for the first block
}

void GstSoundMixer::Stop(const void* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto end = std::remove_if(voices_.begin(), voices_.end(),
                                  [&](const Voice& v) { return v.owner == owner; });
  if (end == voices_.end()) return;
  voices_.erase(end, voices_.end());
  // Closing the last sound silences at once: the stream goes, with what the sink held.
  if (voices_.empty()) WantRunning(false);
}

void GstSoundMixer::OnNeedData(GstElement* /*source*/, unsigned /*length*/, void* self) {
  auto* mixer = static_cast<GstSoundMixer*>(self);
  std::lock_guard<std::mutex> lock(mixer->mutex_);
  mixer->lastProgress_ = Clock::now();
  // All played out: the stream stops. Until it has, silence keeps the sink fed, so that a
  // sound started meanwhile goes on in the same stream.
  if (mixer->voices_.empty() && mixer->tailBlocks_ == 0) mixer->WantRunning(false);
  mixer->PushBlock();
}

// Sums one block of every playing voice into one buffer and gives it to the source; a voice
// whose file is played to its end leaves the mix.
void GstSoundMixer::PushBlock() {
  std::fill(sum_.begin(), sum_.end(), 0);
  for (auto voice = voices_.begin(); voice != voices_.end();) {
    DecodedSound& sound = *voice->sound;
    bool finished;
    {
      std::lock_guard<std::mutex> lock(sound.mutex);
      const std::size_t frames = sound.samples.size() / DecodedSound::kChannels;
      // A voice that has caught up with its decoder waits for it rather than skipping.
      const std::size_t count =
          voice->frame < frames ? std::min<std::size_t>(kBlockFrames, frames - voice->frame) : 0;
      const std::int16_t* from = sound.samples.data() + voice->frame * DecodedSound::kChannels;
      for (std::size_t k = 0; k < count * DecodedSound::kChannels; ++k) sum_[k] += from[k];
      voice->frame += count;
      finished = sound.complete && voice->frame >= frames;
    }
    voice = finished ? voices_.erase(voice) : voice + 1;
  }
  if (voices_.empty() && wantRunning_) {
    tailBlocks_ = tailBlocks_ > 0 ? tailBlocks_ - 1 : kTailBlocks;
  }
  const gsize bytes = sum_.size() * sizeof(std::int16_t);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  auto* out = reinterpret_cast<std::int16_t*>(map.data);
  constexpr std::int32_t kLow = std::numeric_limits<std::int16_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int16_t>::max();
  for (std::size_t k = 0; k < sum_.size(); ++k) {
    out[k] = static_cast<std::int16_t>(std::clamp(sum_[k], kLow, kHigh));
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(framesOut_, GST_SECOND, kMixRate);
  GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(kBlockFrames, GST_SECOND, kMixRate);
  framesOut_ += kBlockFrames;
  // appsrc takes its own reference and never blocks here (block is off).
  GstFlowReturn result;
  g_signal_emit_by_name(source_, "push-buffer", buffer, &result);
  gst_buffer_unref(buffer);
}

// The stream starts and stops on GStreamer's helper threads: a state change waits on the
// sound server, which the calling thread (the user interface's or the source's own
// streaming thread) must not.
void GstSoundMixer::WantRunning(bool running) {
  if (wantRunning_ == running) return;
  wantRunning_ = running;
  if (running) lastProgress_ = Clock::now();
  if (!running) tailBlocks_ = 0;
  gst_element_call_async(pipeline_, &GstSoundMixer::ApplyWantedState, this, nullptr);
}

// Stopped is NULL: the sink has given its stream back to the server, so that nothing of the
// last mix is kept to be played before the next one, and has let go of its connection, so that
// the next start connects afresh and finds a server that was restarted meanwhile.
void GstSoundMixer::ApplyWantedState(GstElement* pipeline, void* self) {
  auto* mixer = static_cast<GstSoundMixer*>(self);
  std::lock_guard<std::mutex> stateLock(mixer->stateMutex_);
  bool running;
  {
    std::lock_guard<std::mutex> lock(mixer->mutex_);
    running = mixer->wantRunning_;
  }
  GstState current = GST_STATE_VOID_PENDING;
  GstState pending = GST_STATE_VOID_PENDING;
  gst_element_get_state(pipeline, &current, &pending, 0);
  const GstState target = pending != GST_STATE_VOID_PENDING ? pending : current;
  const GstState wanted = running ? GST_STATE_PLAYING : GST_STATE_NULL;
  if (target == wanted) return;
  gst_element_set_state(pipeline, wanted);
  if (running) return;
  // Whatever was mixed while the stream went down was never heard: a sound started in that
  // moment begins again from its first sample when the stream comes back.
  std::lock_guard<std::mutex> lock(mixer->mutex_);
  for (Voice& voice : mixer->voices_) voice.frame = 0;
  mixer->framesOut_ = 0;
}

}  // namespace zk
