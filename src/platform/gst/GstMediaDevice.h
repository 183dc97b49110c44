#pragma once
// A media player body on GStreamer: one pipeline per open file, built from its local path
// (file source, decoder, converter, resampler, the default audio sink).
#include <string>

#include "platform/MediaDevice.h"

struct _GstElement;

namespace zk {

class GstMediaDevice : public MediaDevice {
 public:
  GstMediaDevice();
  ~GstMediaDevice() override;
  GstMediaDevice(const GstMediaDevice&) = delete;
  GstMediaDevice& operator=(const GstMediaDevice&) = delete;

  // Builds the pipeline and waits until it has prerolled (the only blocking step).
  void Open(const std::string& path) override;
  void Play() override;
  void Close() override;
  bool IsOpen() const override { return pipeline_ != nullptr; }

 private:
  _GstElement* pipeline_ = nullptr;
};

}  // namespace zk
