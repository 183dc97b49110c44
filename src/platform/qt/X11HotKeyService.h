#pragma once
// Global hot keys on X11: a passive key grab on the root window per registration, and a
// native event filter that turns the grabbed key presses into hot-key callbacks.
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/HotKeyService.h"

struct xcb_connection_t;

namespace zk {

class X11HotKeyService : public HotKeyService, public QAbstractNativeEventFilter {
 public:
  // Uses the X connection of the running QGuiApplication; without one (another platform)
  // every registration fails.
  X11HotKeyService();
  ~X11HotKeyService() override;
  X11HotKeyService(const X11HotKeyService&) = delete;
  X11HotKeyService& operator=(const X11HotKeyService&) = delete;

  bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(int id) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Grab {
    std::vector<std::uint8_t> keyCodes;  // every key code that produces the key's symbol
    std::uint16_t modifiers = 0;         // X modifier mask: Shift, Control, Mod1
    std::uint16_t numLock = 0;           // the modifier bit of NumLock when it was grabbed
  };

  bool HeldByUs(const Grab& grab) const;
  // Each key code with the modifiers, once for each state of CapsLock and NumLock: the
  // server matches modifiers exactly, and a lit lock key must not disable the hot key.
  bool GrabKeys(const Grab& grab);
  void UngrabKeys(const Grab& grab);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::map<int, Grab> grabs_;
};

}  // namespace zk
