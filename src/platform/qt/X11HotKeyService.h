#pragma once
// Global hot keys on X11: a passive key grab on the root window per registration, and a
// native event filter that turns the grabbed key presses into hot-key callbacks and grabs
// again with the new key codes when the keyboard's layout changes.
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

  // An identifier in use is refused. A key that the current layout lacks is refused but kept:
  // a later layout that has it grabs it.
  bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(int id) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Keymap;
  struct Grab {
    std::uint32_t symbol = 0;            // the key, as the layout names it
    std::uint16_t modifiers = 0;         // X modifier mask: Shift, Control, Mod1
    std::vector<std::uint8_t> keyCodes;  // the key codes grabbed now (none: nothing held)
    std::uint16_t locks = 0;             // the lock keys' modifier bits when it was grabbed
  };

  bool HeldByUs(const Grab& grab) const;
  // Each key code of the symbol with the modifiers, once for each state of the lock keys:
  // the server matches modifiers exactly, and a lit lock key must not disable the hot key.
  bool GrabKeys(Grab& grab, const Keymap& keymap);
  void UngrabKeys(Grab& grab);
  void FollowKeymap();

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint8_t xkbEvent_ = 0;  // the event code of the keyboard extension (0: none)
  std::map<int, Grab> grabs_;
};

}  // namespace zk
