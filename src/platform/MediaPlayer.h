#pragma once
// A hidden media player: FileName only stores the path; Open opens it (closing first) and
// raises the media layer's error; Play starts from the beginning and returns at once.
#include <memory>
#include <string>

#include "platform/Component.h"
#include "platform/MediaDevice.h"

namespace zk {

class TMediaPlayer : public TComponent {
 public:
  TMediaPlayer(TComponent* owner, std::string name);
  ~TMediaPlayer() override;

  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string path) { fileName_ = std::move(path); }

  void Open();
  void Play();
  void Close();
  bool IsOpen() const { return device_->IsOpen(); }
  MediaDevice& Device() { return *device_; }

 private:
  std::string fileName_;
  std::unique_ptr<MediaDevice> device_;
};

}  // namespace zk
