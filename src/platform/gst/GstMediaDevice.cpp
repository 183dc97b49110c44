// GStreamer pipelines for the media players.
#include "platform/gst/GstMediaDevice.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/Exception.h"

namespace zk {

namespace {

// How long Open waits for the pipeline to preroll before it gives up.
constexpr GstClockTime kOpenTimeout = 5 * GST_SECOND;
// decodebin holds back its children's errors and posts them a moment after the failed state
// change: how long to wait for that text.
constexpr GstClockTime kErrorTextTimeout = GST_SECOND;
constexpr const char* kUnknownError = "原因不明のエラー";

void InitGstreamerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// decodebin adds its source pads once it knows the stream: link the first audio one.
void OnDecodedPad(GstElement* /*decoder*/, GstPad* pad, gpointer converterPointer) {
  auto* converter = static_cast<GstElement*>(converterPointer);
  GstPad* sinkPad = gst_element_get_static_pad(converter, "sink");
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

// filesrc ! decodebin ! audioconvert ! audioresample ! autoaudiosink, by element, so that the
// path is only ever a file location (never parsed as a pipeline description or a URI).
GstElement* BuildPipeline(const std::string& path) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
  GstElement* converter = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resampler = gst_element_factory_make("audioresample", nullptr);
  GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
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
  g_signal_connect(decoder, "pad-added", G_CALLBACK(OnDecodedPad), converter);
  return pipeline;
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

void DestroyPipeline(GstElement* pipeline) {
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

}  // namespace

GstMediaDevice::GstMediaDevice() {
  InitGstreamerOnce();
}

GstMediaDevice::~GstMediaDevice() {
  Close();
}

void GstMediaDevice::Open(const std::string& path) {
  Close();
  GstElement* pipeline = BuildPipeline(path);
  GstStateChangeReturn result = gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (result == GST_STATE_CHANGE_ASYNC) {
    result = gst_element_get_state(pipeline, nullptr, nullptr, kOpenTimeout);
  }
  if (result != GST_STATE_CHANGE_SUCCESS && result != GST_STATE_CHANGE_NO_PREROLL) {
    const std::string text = PipelineError(pipeline);
    DestroyPipeline(pipeline);
    throw Exception(text);
  }
  // Nobody reads the bus of an open player: drop its messages instead of letting them
  // pile up while the sound plays.
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
  pipeline_ = pipeline;
}

void GstMediaDevice::Play() {
  if (pipeline_ == nullptr) return;
  gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void GstMediaDevice::Close() {
  if (pipeline_ == nullptr) return;
  DestroyPipeline(pipeline_);
  pipeline_ = nullptr;
}

}  // namespace zk
