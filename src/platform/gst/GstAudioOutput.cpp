// Choosing the audio sink and looking at what the automatic one chose.
#include "platform/gst/GstAudioOutput.h"

#include <gst/gst.h>

namespace zk {

namespace {

// What the mixed stream's sink may hold ahead of the server's playback. A sound joining a
// playing mix waits behind it, and a sound closed while others play is still heard for as
// long.
constexpr gint64 kMixBufferUs = 60000;
constexpr gint64 kMixSegmentUs = 20000;

bool HasProperty(GstElement* element, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

bool IsFake(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  return factory != nullptr &&
         g_str_has_prefix(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fake");
}

}  // namespace

// The server's sink is named, not found by the automatic sink: with no server to reach it
// fails to connect and says so, where the automatic one would quietly take a fake sink.
GstElement* MakeAudioSink(SinkUse use) {
  GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
  if (sink == nullptr) return gst_element_factory_make("autoaudiosink", nullptr);
  if (use == SinkUse::kMix) {
    // The mix is the only stream and is written as it is made: no clock synchronisation.
    if (HasProperty(sink, "buffer-time")) {
      g_object_set(sink, "buffer-time", kMixBufferUs, "latency-time", kMixSegmentUs, nullptr);
    }
    g_object_set(sink, "sync", FALSE, nullptr);
  }
  return sink;
}

bool PlaysNowhere(GstElement* sink) {
  if (!GST_IS_BIN(sink)) return IsFake(sink);
  // The automatic sink holds the sink it chose as its child.
  bool real = false;
  GstIterator* children = gst_bin_iterate_elements(GST_BIN(sink));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
    if (!IsFake(GST_ELEMENT(g_value_get_object(&item)))) real = true;
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(children);
  return !real;
}

}  // namespace zk
