#pragma once
// The real backend on Windows: Win32 windows and controls, SetTimer timers, RegisterHotKey hot
// keys, MCI players, MessageBoxW. This header keeps windows.h out of its users (the program's
// entry and the tests); the bodies live beside it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Backend.h"
#include "platform/HotKeyService.h"
#include "platform/OsServices.h"

namespace zk {

class TForm;

class Win32Os : public OsServices {
 public:
  TRect WorkArea() override;
  std::vector<TRect> Screens() override;
  TRect VirtualScreen() override;
  bool ShiftDown() override;
};

class Win32Backend : public Backend {
 public:
  Win32Backend();
  ~Win32Backend() override;

  std::unique_ptr<ControlPeer> CreatePeer(TControl& control) override;
  std::unique_ptr<TimerEngine> CreateTimerEngine(TTimer& timer) override;
  std::unique_ptr<MediaDevice> CreateMediaDevice() override;
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;
  OsServices& Os() override { return os_; }
  HotKeyService& HotKeys() override;

  // Runs the message loop until Quit; returns its exit code.
  int Run();
  void Quit(int exitCode = 0);
  // Windows ends the session (log-off, shut-down, an installer's restart): `shutdown` runs the
  // same shutdown as a close, then the process ends, before the main window answers; once it
  // has answered, Windows may end the process at any moment.
  void SetSessionEndHandler(std::function<void()> shutdown);
  // Handles the messages waiting now, then returns (for tests that wait on real time).
  void ProcessMessages();

 private:
  Win32Os os_;
  std::unique_ptr<HotKeyService> hotKeys_;
};

// The window handle of a form's window, as a number (for tests that look at the real window).
std::uintptr_t Win32WindowOf(const TForm& form);

}  // namespace zk
