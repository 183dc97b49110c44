#pragma once
// A media player body on GStreamer: one pipeline per file, built from its local path (file
// source, decoder, converter, resampler, the default audio sink). Close only pauses it, so
// that reopening the same file while it has not changed on disk is a rewind instead of a
// rebuild; any other Open, and any change to the file, builds a fresh pipeline.
#include <cstdint>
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
  bool IsOpen() const override { return open_; }

 private:
  // What tells one version of a file from another without reading it: a replaced file has a
  // new inode, a rewritten one a new size or change time.
  struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileIdentity& other) const;
  };
  static bool Identify(const std::string& path, FileIdentity& identity);

  bool CanReuse(const std::string& path) const;
  void Discard();

  // The pipeline of the last file opened; it stays (paused) after Close until the next Open
  // of something else, a changed file, or the end of the device.
  _GstElement* pipeline_ = nullptr;
  std::string path_;
  FileIdentity identity_;
  bool open_ = false;
};

}  // namespace zk
