// GStreamer pipelines for the media players.
#include "platform/gst/GstMediaDevice.h"

#include <glib/gstdio.h>
#include <gst/gst.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/Exception.h"
#include "platform/gst/GstAudioOutput.h"
#include "platform/gst/GstSoundMixer.h"

namespace zk {

namespace {

// How long Open waits for the pipeline to preroll before it gives up.
constexpr GstClockTime kOpenTimeout = 5 * GST_SECOND;
// decodebin holds back its children's errors and posts them a moment after the failed state
// change: how long to wait for that text.
constexpr GstClockTime kErrorTextTimeout = GST_SECOND;
constexpr const char* kUnknownError = "原因不明のエラー";
// Files up to this long are decoded once into memory and mixed (3.5 MiB at this length);
// longer ones stream through a pipeline of their own rather than sit whole in memory.
constexpr GstClockTime kDecodedLimit = 20 * GST_SECOND;
// Where decoding stops should a file be longer than it said.
constexpr std::size_t kDecodedSamplesCap =
    2 * (kDecodedLimit / GST_SECOND) * GstSoundMixer::kMixRate * DecodedSound::kChannels;

void InitGstreamerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// The decoder announces its pads from its streaming thread, which may still be running while
// the UI thread tears a pipeline down after a failed open. The gate lets that thread link into
// the converter only while the pipeline is wanted; closing it waits for a link in progress.
struct PadLinkGate {
  explicit PadLinkGate(GstElement* target) : converter(target) {}
  GstElement* converter;
  std::mutex mutex;
  bool closed = false;
};
constexpr const char* kGateKey = "zelkit-pad-link-gate";

void DeleteGate(gpointer gate, GClosure* /*closure*/) {
  delete static_cast<PadLinkGate*>(gate);
}

// decodebin adds its source pads once it knows the stream: link the first audio one.
void OnDecodedPad(GstElement* /*decoder*/, GstPad* pad, gpointer gatePointer) {
  auto* gate = static_cast<PadLinkGate*>(gatePointer);
  std::lock_guard<std::mutex> lock(gate->mutex);
  if (gate->closed) return;
  GstPad* sinkPad = gst_element_get_static_pad(gate->converter, "sink");
  if (!gst_pad_is_linked(sinkPad)) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* format =
        gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    if (format != nullptr && g_str_has_prefix(gst_structure_get_name(format), "audio/")) {
      gst_pad_link(pad, sinkPad);
    }
    gst_caps_unref(caps);
  }
  gst_object_unref(sinkPad);
}

void CloseGate(GstElement* pipeline) {
  auto* gate = static_cast<PadLinkGate*>(g_object_get_data(G_OBJECT(pipeline), kGateKey));
  if (gate == nullptr) return;
  std::lock_guard<std::mutex> lock(gate->mutex);
  gate->closed = true;
}

// filesrc ! decodebin ! audioconvert ! audioresample ! sink, by element, so that the path is
// only ever a file location (never parsed as a pipeline description or a URI).
GstElement* BuildPipeline(const std::string& path, GstElement* sink) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
  GstElement* converter = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resampler = gst_element_factory_make("audioresample", nullptr);
  if (!pipeline || !source || !decoder || !converter || !resampler || !sink) {
    for (GstElement* element : {pipeline, source, decoder, converter, resampler, sink}) {
      if (element) gst_object_unref(gst_object_ref_sink(element));
    }
    throw Exception("GStreamer の要素を作成できません");
  }
  g_object_set(source, "location", path.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, decoder, converter, resampler, sink, nullptr);
  gst_element_link(source, decoder);
  gst_element_link_many(converter, resampler, sink, nullptr);
  // The handler owns the gate, so it lives as long as a handler call can run; the pipeline
  // only points at it.
  auto* gate = new PadLinkGate(converter);
  g_signal_connect_data(decoder, "pad-added", G_CALLBACK(OnDecodedPad), gate, DeleteGate,
                        GConnectFlags(0));
  g_object_set_data(G_OBJECT(pipeline), kGateKey, gate);
  return pipeline;
}

// filesrc opens its file for blocking reads: a FIFO would hold the UI thread until something
// writes to it, and a device may never end. Anything that is neither a regular file nor a
// folder is refused with the media layer's own text for a resource it cannot read; folders and
// missing files go on to the pipeline, whose source names them more precisely.
void RefuseSpecialFile(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status))
    return;
  gchar* text = gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ);
  const std::string message = text != nullptr ? text : kUnknownError;
  g_free(text);
  throw Exception(message);
}

// The text of the first error that the pipeline posted, or the generic text.
std::string PipelineError(GstElement* pipeline) {
  std::string text;
  GstBus* bus = gst_element_get_bus(pipeline);
  if (GstMessage* message = gst_bus_timed_pop_filtered(bus, kErrorTextTimeout, GST_MESSAGE_ERROR)) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    if (error != nullptr && error->message != nullptr) text = error->message;
    g_clear_error(&error);
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  return text.empty() ? kUnknownError : text;
}

// No streaming thread may reach the audio sink once the sink has left READY: in NULL it has
// let go of the sound server's main loop, and a caps query from the decoder's pad-added link
// then aborts inside the PulseAudio client library. After a failed open the pipeline stands at
// READY while its children are PAUSED, so a plain change to NULL would take the sink down to
// NULL before the decoder's threads had stopped. Hence: no new links, then every element down
// to READY (the sink first, which also frees a thread that waits in it for preroll; upstream
// elements stop and join their streaming threads), and only then NULL.
void DestroyPipeline(GstElement* pipeline) {
  CloseGate(pipeline);
  gst_element_set_state(pipeline, GST_STATE_READY);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// Takes the pipeline to PAUSED and waits for its preroll; a failure throws the media layer's
// text after the pipeline is gone.
void Preroll(GstElement* pipeline) {
  GstStateChangeReturn result = gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (result == GST_STATE_CHANGE_ASYNC) {
    result = gst_element_get_state(pipeline, nullptr, nullptr, kOpenTimeout);
  }
  if (result != GST_STATE_CHANGE_SUCCESS && result != GST_STATE_CHANGE_NO_PREROLL) {
    const std::string text = PipelineError(pipeline);
    DestroyPipeline(pipeline);
    throw Exception(text);
  }
}

// Nobody reads the bus of an open player: its messages are dropped as they come instead of
// piling up while the sound plays, and an error raises `failed`. A handler that drops a message
// unrefs it (the bus does not): a message holds its source, and so, through the bus, its
// pipeline, which would never be finalised.
using FailedFlag = std::shared_ptr<std::atomic<bool>>;

GstBusSyncReply OnPlayingMessage(GstBus* /*bus*/, GstMessage* message, gpointer failed) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) **static_cast<FailedFlag*>(failed) = true;
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void DeleteFailedFlag(gpointer failed) {
  delete static_cast<FailedFlag*>(failed);
}

void WatchForErrors(GstElement* pipeline, const FailedFlag& failed) {
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_flushing(bus, TRUE);  // drops the messages of the preroll
  gst_bus_set_flushing(bus, FALSE);
  gst_bus_set_sync_handler(bus, OnPlayingMessage, new FailedFlag(failed), DeleteFailedFlag);
  gst_object_unref(bus);
}

// Every device of the process, so that all of them can let go of a lost output at once. They
// live and are used on the thread that opens them.
std::mutex devicesMutex;
std::set<GstMediaDevice*>& Devices() {
  static auto* devices = new std::set<GstMediaDevice*>();
  return *devices;
}

// The decoder's side of a DecodedSound; the handlers own one reference each.
using SoundRef = std::shared_ptr<DecodedSound>;

void DeleteSoundRef(gpointer sound, GClosure* /*closure*/) {
  delete static_cast<SoundRef*>(sound);
}

void MarkComplete(DecodedSound& sound) {
  std::lock_guard<std::mutex> lock(sound.mutex);
  sound.complete = true;
}

// Each decoded buffer, in the mixer's format, is appended on the decoder's streaming thread.
GstFlowReturn OnDecodedSample(GstElement* sink, gpointer soundRef) {
  DecodedSound& sound = **static_cast<SoundRef*>(soundRef);
  GstSample* sample = nullptr;
  g_signal_emit_by_name(sink, "pull-sample", &sample);
  if (sample == nullptr) return GST_FLOW_EOS;
  GstFlowReturn result = GST_FLOW_OK;
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
    std::size_t count = map.size / sizeof(std::int16_t);
    std::lock_guard<std::mutex> lock(sound.mutex);
    const std::size_t room =
        kDecodedSamplesCap - std::min(kDecodedSamplesCap, sound.samples.size());
    if (count >= room) {
      count = room - room % DecodedSound::kChannels;
      sound.complete = true;
      result = GST_FLOW_EOS;
    }
    sound.samples.insert(sound.samples.end(), samples, samples + count);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return result;
}

void OnDecodedEnd(GstElement* /*sink*/, gpointer soundRef) {
  MarkComplete(**static_cast<SoundRef*>(soundRef));
}

// A file that breaks off in its middle ends the sound there, rather than leave the mixer
// waiting for samples that never come. Every message is dropped (and so unreffed, as in
// OnPlayingMessage).
GstBusSyncReply OnDecoderMessage(GstBus* /*bus*/, GstMessage* message, gpointer soundRef) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    MarkComplete(**static_cast<SoundRef*>(soundRef));
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void DeleteSoundRefNotify(gpointer soundRef) {
  delete static_cast<SoundRef*>(soundRef);
}

// An application sink that takes the decoded samples in the mixer's format, as fast as the
// decoder makes them (no clock), into `sound`.
GstElement* MakeDecodedSink(const SoundRef& sound) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (sink == nullptr) return nullptr;
  GstCaps* caps = GstSoundMixer::FormatCaps();
  g_object_set(sink, "caps", caps, "sync", FALSE, "emit-signals", TRUE, nullptr);
  gst_caps_unref(caps);
  g_signal_connect_data(sink, "new-sample", G_CALLBACK(OnDecodedSample), new SoundRef(sound),
                        DeleteSoundRef, GConnectFlags(0));
  g_signal_connect_data(sink, "eos", G_CALLBACK(OnDecodedEnd), new SoundRef(sound), DeleteSoundRef,
                        GConnectFlags(0));
  return sink;
}

}  // namespace

// GStreamer reads its registry and plugin files when it starts: that waits for the first
// Open, so that a program which has not played anything yet has not paid for it.
GstMediaDevice::GstMediaDevice() {
  std::lock_guard<std::mutex> lock(devicesMutex);
  Devices().insert(this);
}

GstMediaDevice::~GstMediaDevice() {
  {
    std::lock_guard<std::mutex> lock(devicesMutex);
    Devices().erase(this);
  }
  Close();
  Discard();
}

bool GstMediaDevice::FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

bool GstMediaDevice::Identify(const std::string& path, FileIdentity& identity) {
  GStatBuf info{};
  if (g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto nanoseconds = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
              nanoseconds(info.st_ctim)};
  return true;
}

// A kept pipeline has already read, decoded and prerolled this very file: only a file that
// is still there, unchanged, may skip the rebuild. Anything else (gone, replaced, rewritten)
// goes through a full open, which reports what is wrong with it.
bool GstMediaDevice::CanReuse(const std::string& path) const {
  if (sound_ == nullptr && (pipeline_ == nullptr || *pipelineFailed_)) return false;
  FileIdentity now;
  return path == path_ && Identify(path, now) && now == identity_;
}

// A sound server that went away leaves every sink connected to it dead, and the connection is
// one per process, shared by every sink in it: a new sink gets the dead one for as long as
// any sink holds it. Hence, when the mixed stream cannot connect, every long file's pipeline
// lets go of it too (it is rebuilt at its next Open), and then the stream tries once more.
void GstMediaDevice::EnsureOutput() {
  GstSoundMixer& mixer = GstSoundMixer::Instance();
  if (mixer.Healthy()) return;
  if (mixer.Connect().empty()) return;
  ReleaseOutputs();
  const std::string problem = mixer.Connect();
  if (!problem.empty()) throw Exception(problem);
}

void GstMediaDevice::ReleaseOutputs() {
  std::lock_guard<std::mutex> lock(devicesMutex);
  for (GstMediaDevice* device : Devices()) device->ReleaseOutput();
}

// Only a long file's pipeline has a sink of its own; a short file's decoder has none. An open
// player stays open, silent, until its next Open.
void GstMediaDevice::ReleaseOutput() {
  if (sound_ != nullptr || pipeline_ == nullptr) return;
  DestroyPipeline(pipeline_);
  pipeline_ = nullptr;
  path_.clear();
}

void GstMediaDevice::Open(const std::string& path) {
  InitGstreamerOnce();
  Close();
  // Whatever the file, an alarm that cannot be heard must say so.
  EnsureOutput();
  if (CanReuse(path)) {
    open_ = true;
    return;
  }
  Discard();
  RefuseSpecialFile(path);
  // Taken before the file source opens the file, so a change that races the build makes the
  // next Open rebuild rather than trust what may hold the old content.
  FileIdentity identity;
  const bool identified = Identify(path, identity);
  auto sound = std::make_shared<DecodedSound>();
  GstElement* pipeline = BuildPipeline(path, MakeDecodedSink(sound));
  Preroll(pipeline);
  gint64 duration = -1;
  if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0 &&
      GstClockTime(duration) <= kDecodedLimit) {
    // The rest of the file decodes on the pipeline's own thread, far faster than it plays;
    // the mixer takes what is there.
    std::unique_lock<std::mutex> lock(sound->mutex);
    sound->samples.reserve(gst_util_uint64_scale(duration, GstSoundMixer::kMixRate, GST_SECOND) *
                               DecodedSound::kChannels +
                           GstSoundMixer::kMixRate / 10 * DecodedSound::kChannels);
    lock.unlock();
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_flushing(bus, TRUE);  // drops the messages of the preroll
    gst_bus_set_flushing(bus, FALSE);
    gst_bus_set_sync_handler(bus, OnDecoderMessage, new SoundRef(sound), DeleteSoundRefNotify);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    sound_ = std::move(sound);
  } else {
    // Long, or of unknown length: played as it is read, through a sink of its own.
    DestroyPipeline(pipeline);
    pipeline = BuildPipeline(path, MakeAudioSink(SinkUse::kOwnPipeline));
    Preroll(pipeline);
    pipelineFailed_ = std::make_shared<std::atomic<bool>>(false);
    WatchForErrors(pipeline, pipelineFailed_);
  }
  pipeline_ = pipeline;
  // A file that could not be identified is never reused.
  path_ = identified ? path : std::string();
  identity_ = identity;
  open_ = true;
}

// A decoded sound starts from its first sample in the mix. A long file's pipeline gets a
// flushing seek, which drops what its sink still holds of the last playback.
void GstMediaDevice::Play() {
  if (!open_) return;
  if (sound_ != nullptr) {
    GstSoundMixer::Instance().Start(this, sound_);
    mixed_ = true;
    return;
  }
  if (pipeline_ == nullptr) return;  // its output was let go of (ReleaseOutput)
  gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

// A decoded sound leaves the mix (the samples stay for the next Open of the same file). A
// long file's pipeline is paused, which silences its sink at once (the sound server's stream
// is corked) and keeps the decoder, its threads and the stream.
void GstMediaDevice::Close() {
  if (!open_) return;
  open_ = false;
  if (sound_ == nullptr) {
    if (pipeline_ != nullptr) gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    return;
  }
  if (mixed_) GstSoundMixer::Instance().Stop(this);
  mixed_ = false;
  DropFinishedDecoder();
}

// Once every sample is in memory the decoder has nothing more to do: its pipeline goes.
void GstMediaDevice::DropFinishedDecoder() {
  if (pipeline_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(sound_->mutex);
    if (!sound_->complete) return;
  }
  DestroyPipeline(pipeline_);
  pipeline_ = nullptr;
}

void GstMediaDevice::Discard() {
  open_ = false;
  if (pipeline_ != nullptr) DestroyPipeline(pipeline_);
  pipeline_ = nullptr;
  sound_.reset();
  path_.clear();
}

}  // namespace zk
