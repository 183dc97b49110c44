#pragma once
// The real backend: Qt 6 widgets, precise Qt timers, X11 hot keys, GStreamer players.
#include <memory>

#include "platform/Backend.h"
#include "platform/OsServices.h"

namespace zk {

class X11HotKeyService;

class QtOs : public OsServices {
 public:
  TRect WorkArea() override;
  std::vector<TRect> Screens() override;
  TRect VirtualScreen() override;
  bool ShiftDown() override;
};

class QtBackend : public Backend {
 public:
  // Needs a QApplication that lives longer than this backend.
  QtBackend();
  ~QtBackend() override;

  std::unique_ptr<ControlPeer> CreatePeer(TControl& control) override;
  std::unique_ptr<TimerEngine> CreateTimerEngine(TTimer& timer) override;
  std::unique_ptr<MediaDevice> CreateMediaDevice() override;
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;
  OsServices& Os() override { return os_; }
  HotKeyService& HotKeys() override;

 private:
  QtOs os_;
  std::unique_ptr<X11HotKeyService> hotKeys_;
};

}  // namespace zk
