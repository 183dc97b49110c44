#pragma once
// The test backend's media player body: plays nothing, records every call, and refuses to
// open what a real media layer could not play (a missing file, a folder, a FIFO or device, a
// non-MP3 file).
#include <string>
#include <vector>

#include "platform/MediaDevice.h"

namespace zk {

class RecordingMediaDevice : public MediaDevice {
 public:
  void Open(const std::string& path) override;
  void Play() override;
  void Close() override;
  bool IsOpen() const override { return open_; }

  // Calls in order: "Open <path>", "Play", "Close" (failed opens included).
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The file held open, empty when closed.
  const std::string& OpenPath() const { return openPath_; }
  // True from a Play on an open device until the next Close or Open.
  bool IsPlaying() const { return playing_; }

 private:
  std::vector<std::string> calls_;
  std::string openPath_;
  bool open_ = false;
  bool playing_ = false;
};

}  // namespace zk
