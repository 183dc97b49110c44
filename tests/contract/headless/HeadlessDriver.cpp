// The contract on the headless backend: virtual time, so every timer event is exactly on
// time; scripted keys; windows that are exactly what their forms say, whose frame is told when
// they are first shown, as on X11.
#include "contract/BackendDriver.h"
#include "platform/headless/HeadlessBackend.h"

namespace zk::contract {
namespace {

class HeadlessDriver : public BackendDriver {
 public:
  HeadlessDriver() {
    backend_.framesToldWhenShown = true;
    SetBackend(&backend_);
  }
  ~HeadlessDriver() override { SetBackend(nullptr); }

  Backend& TheBackend() override { return backend_; }

  std::int64_t NowMs() override { return backend_.clock.Now(); }
  void Wait(int ms) override { backend_.clock.Advance(ms); }
  // Virtual time is never late: a busy stretch is time in which every event comes when due.
  void Stall(int ms) override { backend_.clock.Advance(ms); }
  bool Eventually(const std::function<bool()>& condition) override { return condition(); }
  Tolerance TimerTolerance() override { return {}; }

  void Press(unsigned modifiers, unsigned virtualKey) override {
    backend_.hotKeys.Press(modifiers, virtualKey);
  }
  // A keyboard that repeats a held key after half a second, 25 times a second.
  void Hold(unsigned modifiers, unsigned virtualKey, int ms) override {
    constexpr int kRepeatDelay = 500, kRepeatInterval = 40;
    backend_.hotKeys.Press(modifiers, virtualKey);
    int held = 0;
    for (int next = kRepeatDelay; next < ms; next += kRepeatInterval) {
      backend_.clock.Advance(next - held);
      held = next;
      backend_.hotKeys.Press(modifiers, virtualKey);
    }
    backend_.clock.Advance(ms - held);
  }
  bool HoldElsewhere(unsigned modifiers, unsigned virtualKey) override {
    for (const auto& [id, r] : backend_.hotKeys.Registrations())
      if (r.modifiers == modifiers && r.virtualKey == virtualKey) return false;
    backend_.hotKeys.HoldElsewhere(modifiers, virtualKey);
    return true;
  }
  // Every key that has a virtual key is on the headless keyboard.
  std::optional<unsigned> KeyNotOnKeyboard() override { return std::nullopt; }

  // The form's peer stands for its window.
  std::uintptr_t WindowIdentity(TForm& form) override {
    return reinterpret_cast<std::uintptr_t>(form.Peer());
  }
  bool TopmostOnScreen(TForm& form) override { return form.Topmost(); }
  ScreenGeometry OnScreen(TForm& form) override {
    const TRect frame = backend_.FrameFor(form.BorderStyle());
    const int clientLeft = form.Left() + frame.Left, clientTop = form.Top() + frame.Top;
    return {
        {form.Left(), form.Top(), clientLeft + form.ClientWidth() + frame.Right,
         clientTop + form.ClientHeight() + frame.Bottom},
        {clientLeft, clientTop, clientLeft + form.ClientWidth(), clientTop + form.ClientHeight()}};
  }

 private:
  HeadlessBackend backend_;
};

}  // namespace

BackendUnderTest ContractBackend() {
  return {"Headless", [] { return std::make_unique<HeadlessDriver>(); }};
}

}  // namespace zk::contract
