#pragma once
// The real backend: Qt 6 widgets, precise Qt timers, hot keys through X11 grabs or the desktop's
// GlobalShortcuts portal, GStreamer players.
#include <memory>

#include "platform/Backend.h"
#include "platform/OsServices.h"

namespace zk {

class ChosenHotKeyService;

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
  std::unique_ptr<ChosenHotKeyService> hotKeys_;
};

}  // namespace zk
