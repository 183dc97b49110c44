#pragma once
// A media player's body over MCI: one "mpegvideo" device per player, opened by its file path.
#include <string>

#include "platform/MediaDevice.h"

namespace zk {

class Win32MediaDevice : public MediaDevice {
 public:
  ~Win32MediaDevice() override;
  void Open(const std::string& path) override;
  void Play() override;
  void Close() override;
  bool IsOpen() const override { return device_ != 0; }

 private:
  // Throws the media layer's text when the sound, whose play was accepted at `started`
  // (GetTickCount64), does not get under way.
  void ConfirmPlaying(unsigned long long started);
  unsigned device_ = 0;  // the MCI device identifier; 0 while closed
};

}  // namespace zk
