#include "platform/qt/X11HotKeyService.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace zk {
namespace {

// The modifiers a combination is made of; the lock keys are left out when comparing.
constexpr std::uint16_t kCombinationMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

template <typename T>
using Malloced = std::unique_ptr<T, decltype(&std::free)>;

xcb_keysym_t KeySymOf(unsigned virtualKey) {
  if (virtualKey >= 0x70 && virtualKey <= 0x7B) return XK_F1 + (virtualKey - 0x70);
  switch (virtualKey) {
    case 0x1B:
      return XK_Escape;
    case 0x91:
      return XK_Scroll_Lock;
    case 0x13:
      return XK_Pause;
    case 0x09:
      return XK_Tab;
    case 0xF4:
      return XK_Zenkaku_Hankaku;
    case 0x1D:
      return XK_Muhenkan;
    case 0x1C:
      return XK_Henkan;
    case 0xF2:
      return XK_Hiragana_Katakana;
    case 0x2D:
      return XK_Insert;
    case 0x2E:
      return XK_Delete;
    case 0x24:
      return XK_Home;
    case 0x23:
      return XK_End;
    case 0x21:
      return XK_Prior;
    case 0x22:
      return XK_Next;
    case 0x90:
      return XK_Num_Lock;
    case 0x2C:
      return XK_Print;
    default:
      return XCB_NO_SYMBOL;
  }
}

std::uint16_t ModifierMaskOf(unsigned modifiers) {
  std::uint16_t mask = 0;
  if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModAlt) mask |= XCB_MOD_MASK_1;
  return mask;
}

// Every key code that produces the symbol in the current keymap (Print often has two).
std::vector<std::uint8_t> KeyCodesOf(xcb_key_symbols_t* symbols, xcb_keysym_t symbol) {
  std::vector<std::uint8_t> codes;
  if (symbol == XCB_NO_SYMBOL) return codes;
  Malloced<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols, symbol), &std::free);
  for (const xcb_keycode_t* code = list.get(); code && *code != 0; ++code) {
    if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
  }
  return codes;
}

// The modifier bit that NumLock sets: whichever modifier its key codes are mapped to.
std::uint16_t NumLockMaskOf(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
  const std::vector<std::uint8_t> numLock = KeyCodesOf(symbols, XK_Num_Lock);
  Malloced<xcb_get_modifier_mapping_reply_t> reply(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
      &std::free);
  if (!reply || numLock.empty()) return 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int perModifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < perModifier; ++i) {
      const xcb_keycode_t code = codes[modifier * perModifier + i];
      if (std::find(numLock.begin(), numLock.end(), code) != numLock.end()) return 1 << modifier;
    }
  }
  return 0;
}

std::vector<std::uint16_t> LockVariants(std::uint16_t numLock) {
  std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
  if (numLock != 0 && numLock != XCB_MOD_MASK_LOCK) {
    variants.push_back(numLock);
    variants.push_back(numLock | XCB_MOD_MASK_LOCK);
  }
  return variants;
}

// Waits for the answer to a checked request; an error is expected now and then (a key
// grabbed by another client) and must not reach Qt's handler.
bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  Malloced<xcb_generic_error_t> error(xcb_request_check(connection, cookie), &std::free);
  return !error;
}

}  // namespace

X11HotKeyService::X11HotKeyService() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
    // The offscreen platform answers too, but without a connection.
    connection_ = x11->connection();
    if (connection_) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  if (QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyService::~X11HotKeyService() {
  // Without the application its X connection is closed, and the server dropped our grabs.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  app->removeNativeEventFilter(this);
  for (const auto& [id, grab] : grabs_) UngrabKeys(grab);
}

bool X11HotKeyService::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
  // An identifier in use keeps its combination: a caller that wants another one unregisters
  // first, and a refusal leaves everything as it was.
  if (!connection_ || grabs_.count(id)) return false;

  Grab grab;
  grab.modifiers = ModifierMaskOf(modifiers);
  {
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(connection_), &xcb_key_symbols_free);
    if (!symbols) return false;
    grab.keyCodes = KeyCodesOf(symbols.get(), KeySymOf(virtualKey));
    grab.numLock = NumLockMaskOf(connection_, symbols.get());
  }
  // The server would let us grab a combination twice; the first registration keeps it.
  if (grab.keyCodes.empty() || HeldByUs(grab) || !GrabKeys(grab)) return false;
  grabs_.emplace(id, std::move(grab));
  return true;
}

bool X11HotKeyService::UnregisterHotKey(int id) {
  const auto it = grabs_.find(id);
  if (it == grabs_.end()) return false;
  UngrabKeys(it->second);
  grabs_.erase(it);
  return true;
}

bool X11HotKeyService::HeldByUs(const Grab& grab) const {
  return std::any_of(grabs_.begin(), grabs_.end(), [&](const auto& held) {
    const Grab& other = held.second;
    return other.modifiers == grab.modifiers &&
           std::find_first_of(other.keyCodes.begin(), other.keyCodes.end(), grab.keyCodes.begin(),
                              grab.keyCodes.end()) != other.keyCodes.end();
  });
}

bool X11HotKeyService::GrabKeys(const Grab& grab) {
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint8_t code : grab.keyCodes) {
    for (std::uint16_t lock : LockVariants(grab.numLock)) {
      cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, grab.modifiers | lock, code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  }
  bool all = true;
  for (xcb_void_cookie_t cookie : cookies) all = Succeeded(connection_, cookie) && all;
  // Half a combination is no hot key: give back what we got (another client's grabs stay).
  if (!all) UngrabKeys(grab);
  return all;
}

void X11HotKeyService::UngrabKeys(const Grab& grab) {
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint8_t code : grab.keyCodes) {
    for (std::uint16_t lock : LockVariants(grab.numLock)) {
      cookies.push_back(xcb_ungrab_key_checked(connection_, code, root_, grab.modifiers | lock));
    }
  }
  for (xcb_void_cookie_t cookie : cookies) Succeeded(connection_, cookie);
}

bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);

  // Collected first: a callback may register or unregister hot keys.
  std::vector<int> matches;
  for (const auto& [id, grab] : grabs_) {
    if ((press->state & kCombinationMask) == grab.modifiers &&
        std::find(grab.keyCodes.begin(), grab.keyCodes.end(), press->detail) !=
            grab.keyCodes.end()) {
      matches.push_back(id);
    }
  }
  for (int id : matches) {
    if (OnHotKey) OnHotKey(id);
  }
  // A hot key's press is not also typed into whichever of our windows has the focus.
  return !matches.empty();
}

}  // namespace zk
