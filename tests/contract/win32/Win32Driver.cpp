// The contract on the Win32 backend (under Wine here): the message loop on the monotonic clock,
// keys typed with SendInput while a window of another client has the focus, and windows as the
// window manager of the system has them.
#include <chrono>
#include <thread>
#include <vector>

#include "contract/BackendDriver.h"
#include "platform/win32/Win32Backend.h"

// After the platform's headers: windows.h would turn their RGB into its macro.
#include <windows.h>

namespace zk::contract {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kVkF12 = 0x7B;

LRESULT CALLBACK CountHotKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HOTKEY) {
    auto* hits = reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (hits) ++*hits;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A top-level window of the driver's own, standing for another application: it holds the
// focus while keys are typed, and registers the combinations that another client holds.
class OtherClient {
 public:
  OtherClient() {
    static const ATOM windowClass = [] {
      WNDCLASSEXW c{};
      c.cbSize = sizeof c;
      c.lpfnWndProc = &CountHotKeys;
      c.hInstance = GetModuleHandleW(nullptr);
      c.lpszClassName = L"ZelkitContractOther";
      return RegisterClassExW(&c);
    }();
    window_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(windowClass)),
                              L"other client", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 200, 100,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&hits_));
    SetForegroundWindow(window_);
  }
  ~OtherClient() {
    for (int id = 1; id < nextId_; ++id) UnregisterHotKey(window_, id);
    DestroyWindow(window_);
  }
  bool Hold(unsigned modifiers, unsigned virtualKey) {
    return RegisterHotKey(window_, nextId_++, modifiers, virtualKey) != 0;
  }
  int Hits() const { return hits_; }
  void Focus() { SetForegroundWindow(window_); }

 private:
  HWND window_ = nullptr;
  int nextId_ = 1;
  int hits_ = 0;
};

void SendKeys(const std::vector<std::pair<WORD, bool>>& keys) {
  std::vector<INPUT> inputs;
  for (const auto& [virtualKey, up] : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  }
  EXPECT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
            inputs.size());
}

std::vector<WORD> ModifierKeys(unsigned modifiers) {
  std::vector<WORD> keys;
  if (modifiers & kModShift) keys.push_back(VK_SHIFT);
  if (modifiers & kModControl) keys.push_back(VK_CONTROL);
  if (modifiers & kModAlt) keys.push_back(VK_MENU);
  return keys;
}

class Win32Driver : public BackendDriver {
 public:
  Win32Driver() : start_(Clock::now()) { SetBackend(&backend_); }
  ~Win32Driver() override {
    other_.reset();
    SetBackend(nullptr);
  }

  Backend& TheBackend() override { return backend_; }

  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }
  void Wait(int ms) override {
    const std::int64_t until = NowMs() + ms;
    for (std::int64_t now = NowMs(); now < until; now = NowMs()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
      backend_.ProcessMessages();
    }
  }
  void Stall(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool Eventually(const std::function<bool()>& condition) override {
    const std::int64_t deadline = NowMs() + 5000;
    while (!condition()) {
      if (NowMs() > deadline) return false;
      Wait(20);
    }
    return true;
  }
  Tolerance TimerTolerance() override { return {5, 200}; }

  void Press(unsigned modifiers, unsigned virtualKey) override {
    Other().Focus();
    Type(modifiers, virtualKey, 1);
    Settle();
  }
  // The keyboard's own repeat: after half a second the held key comes again and again, each
  // time as another key-down, until it is let go.
  void Hold(unsigned modifiers, unsigned virtualKey, int ms) override {
    Other().Focus();
    const std::vector<WORD> mods = ModifierKeys(modifiers);
    for (WORD m : mods) SendKeys({{m, false}});
    SendKeys({{static_cast<WORD>(virtualKey), false}});
    Wait(500);
    for (int held = 500; held < ms; held += 40) {
      SendKeys({{static_cast<WORD>(virtualKey), false}});
      Wait(40);
    }
    SendKeys({{static_cast<WORD>(virtualKey), true}});
    for (auto m = mods.rbegin(); m != mods.rend(); ++m) SendKeys({{*m, true}});
    Settle();
  }
  bool HoldElsewhere(unsigned modifiers, unsigned virtualKey) override {
    return Other().Hold(modifiers, virtualKey);
  }
  // Windows registers any virtual key: there is none that it refuses for want of a key.
  std::optional<unsigned> KeyNotOnKeyboard() override { return std::nullopt; }

  std::uintptr_t WindowIdentity(TForm& form) override { return Win32WindowOf(form); }
  bool TopmostOnScreen(TForm& form) override {
    return (GetWindowLongPtrW(Hwnd(form), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  ScreenGeometry OnScreen(TForm& form) override {
    RECT outer, client;
    GetWindowRect(Hwnd(form), &outer);
    GetClientRect(Hwnd(form), &client);
    POINT corner{0, 0};
    ClientToScreen(Hwnd(form), &corner);
    return {{outer.left, outer.top, outer.right, outer.bottom},
            {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom}};
  }

 private:
  static HWND Hwnd(TForm& form) { return reinterpret_cast<HWND>(Win32WindowOf(form)); }

  OtherClient& Other() {
    if (!other_) {
      other_ = std::make_unique<OtherClient>();
      // F12 tells when the keys typed before it have all been handled.
      EXPECT_TRUE(other_->Hold(0, kVkF12));
    }
    return *other_;
  }
  void Type(unsigned modifiers, unsigned virtualKey, int times) {
    const std::vector<WORD> mods = ModifierKeys(modifiers);
    std::vector<std::pair<WORD, bool>> keys;
    for (WORD m : mods) keys.push_back({m, false});
    for (int k = 0; k < times; ++k) {
      keys.push_back({static_cast<WORD>(virtualKey), false});
      keys.push_back({static_cast<WORD>(virtualKey), true});
    }
    for (auto m = mods.rbegin(); m != mods.rend(); ++m) keys.push_back({*m, true});
    SendKeys(keys);
  }
  // The keys arrive in order: once F12's message is here, every one before it was handled.
  void Settle() {
    SendKeys({{static_cast<WORD>(kVkF12), false}, {static_cast<WORD>(kVkF12), true}});
    const int before = settled_;
    EXPECT_TRUE(Eventually([&] { return Other().Hits() > before; })) << "the keys never arrived";
    settled_ = Other().Hits();
  }

  Win32Backend backend_;
  Clock::time_point start_;
  std::unique_ptr<OtherClient> other_;
  int settled_ = 0;
};

}  // namespace

BackendUnderTest ContractBackend() {
  return {"Win32", [] { return std::make_unique<Win32Driver>(); }};
}

}  // namespace zk::contract
