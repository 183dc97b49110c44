#pragma once
// A media player body on GStreamer. A short file is decoded once into memory and played
// through the process's one mixed stream (GstSoundMixer); a long one gets a pipeline of its
// own (file source, decoder, converter, resampler, the sound server's sink), which Close only
// pauses. Either is kept across Close, so that reopening the same file while it has not
// changed on disk is a rewind instead of a rebuild; any other Open, and any change to the
// file, builds afresh. Every Open first makes sure the sound can be heard: an output that cannot
// be had (no sound server, one that went away and is not back) fails the Open with its text,
// and one that went away and came back is connected to again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/MediaDevice.h"

struct _GstElement;

namespace zk {

struct DecodedSound;

class GstMediaDevice : public MediaDevice {
 public:
  GstMediaDevice();
  ~GstMediaDevice() override;
  GstMediaDevice(const GstMediaDevice&) = delete;
  GstMediaDevice& operator=(const GstMediaDevice&) = delete;

  // Builds the decoder and waits until it has prerolled (the only blocking step).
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

  // Throws the reason when no sound can be heard now.
  static void EnsureOutput();
  // Every device lets go of its sound server connection (see EnsureOutput).
  static void ReleaseOutputs();

  bool CanReuse(const std::string& path) const;
  void Discard();
  void DropFinishedDecoder();
  void ReleaseOutput();

  // What was built for the last file opened; it stays after Close until the next Open of
  // something else, a changed file, or the end of the device. A short file has its samples
  // (sound_) and, until they are all there, the pipeline decoding them (pipeline_); a long
  // one has its playing pipeline (pipeline_, paused when closed).
  std::shared_ptr<DecodedSound> sound_;
  _GstElement* pipeline_ = nullptr;
  // Raised by the long file's pipeline when it posts an error (its output went away, or the
  // file broke off): such a pipeline is never reused.
  std::shared_ptr<std::atomic<bool>> pipelineFailed_;
  std::string path_;
  FileIdentity identity_;
  bool open_ = false;
  bool mixed_ = false;  // sound_ was handed to the mixer since the last Close
};

}  // namespace zk
