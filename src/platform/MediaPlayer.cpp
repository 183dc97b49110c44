/*
 * Wraps the backend's media device: Open reopens from fileName_, Play refuses when nothing is
 * open, and the destructor closes the device.
 */
#include "platform/MediaPlayer.h"

#include "platform/Backend.h"
#include "platform/Exception.h"

namespace zk {

TMediaPlayer::TMediaPlayer(TComponent* owner, std::string name)
    : TComponent(owner, std::move(name)), device_(CurrentBackend().CreateMediaDevice()) {}

TMediaPlayer::~TMediaPlayer() {
  device_->Close();
}

void TMediaPlayer::Open() {
  // Closing first leaves at most one file open.
  device_->Close();
  device_->Open(fileName_);
}

void TMediaPlayer::Play() {
  if (!device_->IsOpen()) throw Exception("デバイスが開かれていません");
  device_->Play();
}

void TMediaPlayer::Close() {
  device_->Close();
}

}  // namespace zk
