#pragma once
// The audio output every sound of the module goes to: the sound server's own sink (PulseAudio,
// or PipeWire's stand-in for it), or GStreamer's automatic choice where that sink is not
// installed; and what tells an output that plays somewhere from one that plays nowhere.
struct _GstElement;

namespace zk {

enum class SinkUse {
  kMix,          // the one mixed stream: a short buffer, written as it is made
  kOwnPipeline,  // a long file's pipeline, played in time by the sink's clock
};

// A new audio sink (floating), or null when GStreamer has none.
_GstElement* MakeAudioSink(SinkUse use);

// Whether a sink that has reached READY plays nowhere: the automatic sink takes a fake one
// when no real output answers, and reports no error for it.
bool PlaysNowhere(_GstElement* sink);

// The report of an output that cannot be had when the media layer gives no text of its own.
inline constexpr const char* kNoOutputText = "音声の出力先がありません";

}  // namespace zk
