#include "platform/win32/Win32Backend.h"

#include <algorithm>
#include <map>

#include "platform/Application.h"
#include "platform/FileSystem.h"
#include "platform/Form.h"
#include "platform/Timer.h"
#include "platform/win32/Win32Controls.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32FormPeer.h"
#include "platform/win32/Win32HotKeyService.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32MediaDevice.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace win32 {
namespace {

constexpr wchar_t kMessageClass[] = L"ZelkitMessages";

struct Shared {
  HWND messageWindow = nullptr;
  HWND mainForm = nullptr;
  MessageHandler onTimer, onHotKey;
  std::function<void()> onSessionEnd;
};

Shared& State() {
  static Shared shared;
  return shared;
}

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const Shared& shared = State();
  if (message == WM_TIMER && shared.onTimer) {
    shared.onTimer(wParam);
    return 0;
  }
  if (message == WM_HOTKEY && shared.onHotKey) {
    shared.onHotKey(wParam);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

HINSTANCE Instance() {
  return ::GetModuleHandleW(nullptr);
}

// A message-only window: never shown, but timers and hot keys post to it, and modal loops
// (message boxes, the dialog) dispatch its messages like any other window's.
HWND MessageWindow() {
  Shared& shared = State();
  if (!shared.messageWindow) {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &MessageWindowProc;
    c.hInstance = Instance();
    c.lpszClassName = kMessageClass;
    ::RegisterClassExW(&c);
    shared.messageWindow = ::CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                             nullptr, Instance(), nullptr);
  }
  return shared.messageWindow;
}

void SetTimerHandler(MessageHandler handler) {
  State().onTimer = std::move(handler);
}

void SetHotKeyHandler(MessageHandler handler) {
  State().onHotKey = std::move(handler);
}

HWND MainFormWindow() {
  return State().mainForm;
}

void SetMainFormWindow(HWND hwnd) {
  State().mainForm = hwnd;
}

void EndSession() {
  const std::function<void()> shutdown = State().onSessionEnd;
  if (!shutdown) return;
  shutdown();
  // Nothing may return into the windows, loops and handlers that the shutdown has destroyed,
  // a modal dialog's or message box's among them.
  ::ExitProcess(0);
}

namespace {

class Win32TimerEngine;

// Every timer of the process under one identifier each on the message window.
class TimerTable {
 public:
  static TimerTable& Instance() {
    static TimerTable table;
    return table;
  }
  UINT_PTR Add(Win32TimerEngine& engine) {
    const UINT_PTR id = ++lastId_;
    engines_[id] = &engine;
    return id;
  }
  void Remove(UINT_PTR id) { engines_.erase(id); }
  void Fire(UINT_PTR id);

 private:
  UINT_PTR lastId_ = 0;
  std::map<UINT_PTR, Win32TimerEngine*> engines_;
};

// SetTimer keeps most rules by itself: setting a timer again restarts its interval, and
// WM_TIMER is made when the queue is empty, once however late it is. One thing it does not:
// after a late event the next one still comes on the old beat, maybe at once. A late event
// therefore starts the beat anew, so that the next one is a whole interval away.
class Win32TimerEngine : public TimerEngine {
 public:
  explicit Win32TimerEngine(TTimer& timer)
      : timer_(timer), id_(TimerTable::Instance().Add(*this)) {}
  ~Win32TimerEngine() override {
    Stop();
    TimerTable::Instance().Remove(id_);
  }
  void Start(int intervalMs) override {
    interval_ = intervalMs;
    due_ = ::GetTickCount64() + static_cast<ULONGLONG>(intervalMs);
    ::SetTimer(MessageWindow(), id_, static_cast<UINT>(intervalMs), nullptr);
  }
  void Stop() override { ::KillTimer(MessageWindow(), id_); }
  void Elapsed() {
    if (::GetTickCount64() > due_ + static_cast<ULONGLONG>(interval_ / 2))
      Start(interval_);
    else
      due_ += static_cast<ULONGLONG>(interval_);
    timer_.Fire();
  }

 private:
  TTimer& timer_;
  UINT_PTR id_;
  int interval_ = 0;
  ULONGLONG due_ = 0;
};

void TimerTable::Fire(UINT_PTR id) {
  const auto it = engines_.find(id);
  if (it != engines_.end()) it->second->Elapsed();
}

}  // namespace
}  // namespace win32

// The desktop in designed pixels: each monitor on its own scale (Win32Dpi.h).
TRect Win32Os::WorkArea() {
  RECT work{0, 0, 800, 600};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return win32::DesignedRect(work, win32::Monitors());
}

std::vector<TRect> Win32Os::Screens() {
  const std::vector<win32::MonitorScale> monitors = win32::Monitors();
  std::vector<TRect> screens;
  for (const win32::MonitorScale& m : monitors)
    screens.push_back(win32::DesignedRect(m.pixels, monitors));
  return screens;
}

TRect Win32Os::VirtualScreen() {
  const std::vector<TRect> screens = Screens();
  if (screens.empty()) return WorkArea();
  TRect all = screens.front();
  for (const TRect& r : screens) {
    all.Left = std::min(all.Left, r.Left);
    all.Top = std::min(all.Top, r.Top);
    all.Right = std::max(all.Right, r.Right);
    all.Bottom = std::max(all.Bottom, r.Bottom);
  }
  return all;
}

bool Win32Os::ShiftDown() {
  // The key's state now, not the state that came with the event.
  return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

Win32Backend::Win32Backend() {
  if (Application().ExeName().empty()) Application().SetExeName(ExecutablePath());
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  win32::MessageWindow();
  win32::SetTimerHandler([](WPARAM id) { win32::TimerTable::Instance().Fire(id); });
}

Win32Backend::~Win32Backend() {
  hotKeys_.reset();
  win32::SetTimerHandler(nullptr);
  win32::State().onSessionEnd = nullptr;
}

std::unique_ptr<ControlPeer> Win32Backend::CreatePeer(TControl& control) {
  if (control.Kind() == ControlKind::Form)
    return win32::CreateFormPeer(static_cast<TForm&>(control));
  return win32::CreateControlPeer(control);
}

std::unique_ptr<TimerEngine> Win32Backend::CreateTimerEngine(TTimer& timer) {
  return std::make_unique<win32::Win32TimerEngine>(timer);
}

std::unique_ptr<MediaDevice> Win32Backend::CreateMediaDevice() {
  return std::make_unique<Win32MediaDevice>();
}

HotKeyService& Win32Backend::HotKeys() {
  if (!hotKeys_) hotKeys_ = std::make_unique<Win32HotKeyService>();
  return *hotKeys_;
}

void Win32Backend::ShowMessage(const std::string& caption, const std::string& text,
                               MessageIcon icon) {
  // Over the window that has the focus, and above the always-on-top board.
  HWND owner = ::GetActiveWindow();
  if (!owner) owner = win32::MainFormWindow();
  UINT style = MB_OK | MB_TOPMOST;
  if (icon == MessageIcon::Error) style |= MB_ICONERROR;
  ::MessageBoxW(owner, win32::Wide(text).c_str(), win32::Wide(caption).c_str(), style);
}

int Win32Backend::Run() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void Win32Backend::Quit(int exitCode) {
  ::PostQuitMessage(exitCode);
}

void Win32Backend::SetSessionEndHandler(std::function<void()> shutdown) {
  win32::State().onSessionEnd = std::move(shutdown);
}

void Win32Backend::ProcessMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

std::uintptr_t Win32WindowOf(const TForm& form) {
  return reinterpret_cast<std::uintptr_t>(win32::HwndOf(&form));
}

}  // namespace zk
