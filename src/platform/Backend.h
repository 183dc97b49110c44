#pragma once
// The backend gives the platform layer its body: widgets or their headless stand-ins, timer
// engines, media devices, message boxes and the OS services. One backend per process.
#include <memory>
#include <string>

namespace zk {

class TControl;
class TTimer;
class ControlPeer;
class TimerEngine;
class MediaDevice;
class HotKeyService;
class OsServices;

enum class MessageIcon { None, Error };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<ControlPeer> CreatePeer(TControl& control) = 0;
  virtual std::unique_ptr<TimerEngine> CreateTimerEngine(TTimer& timer) = 0;
  virtual std::unique_ptr<MediaDevice> CreateMediaDevice() = 0;
  // A modal box with one OK button; returns when it is closed. Other events go on meanwhile.
  virtual void ShowMessage(const std::string& caption, const std::string& text,
                           MessageIcon icon) = 0;
  virtual OsServices& Os() = 0;
  virtual HotKeyService& HotKeys() = 0;
};

// The process's backend; set once at start-up (or by a test fixture) before any component.
Backend& CurrentBackend();
void SetBackend(Backend* backend);

}  // namespace zk
