// Global hot keys over xcb: passive grabs on the root window, exact modifiers, and grabs that
// follow a new keyboard layout.
#include "platform/x11/X11HotKeys.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "platform/KeySymbols.h"
#include "platform/x11/X11Connection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace zk {
namespace {

using x11::Hold;
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// The table's numbers are X11's own.
static_assert([] {
  for (unsigned k = 0; k < 12; ++k)
    if (KeySymbolOf(0x70 + k).value != XK_F1 + k) return false;
  return true;
}());
static_assert(KeySymbolOf(0x1B).value == XK_Escape && KeySymbolOf(0x91).value == XK_Scroll_Lock);
static_assert(KeySymbolOf(0x13).value == XK_Pause && KeySymbolOf(0x09).value == XK_Tab);
static_assert(KeySymbolOf(0xF4).value == XK_Zenkaku_Hankaku &&
              KeySymbolOf(0x1D).value == XK_Muhenkan && KeySymbolOf(0x1C).value == XK_Henkan &&
              KeySymbolOf(0xF2).value == XK_Hiragana_Katakana);
static_assert(KeySymbolOf(0x2D).value == XK_Insert && KeySymbolOf(0x2E).value == XK_Delete &&
              KeySymbolOf(0x24).value == XK_Home && KeySymbolOf(0x23).value == XK_End &&
              KeySymbolOf(0x21).value == XK_Prior && KeySymbolOf(0x22).value == XK_Next);
static_assert(KeySymbolOf(0x90).value == XK_Num_Lock && KeySymbolOf(0x2C).value == XK_Print);
static_assert(KeySymbolOf(0x41).value == XCB_NO_SYMBOL);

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
  if (!symbols || symbol == XCB_NO_SYMBOL) return codes;
  const auto list = Hold(xcb_key_symbols_get_keycode(symbols, symbol));
  for (const xcb_keycode_t* code = list.get(); code && *code != 0; ++code) {
    if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
  }
  return codes;
}

// The modifier bits of the lock keys, which no combination cares about: CapsLock's, and
// whichever modifiers the modifier map gives NumLock and ScrollLock (ScrollLock usually none).
std::uint16_t LockMaskOf(xcb_connection_t* connection, xcb_key_symbols_t* symbols) {
  std::uint16_t locks = XCB_MOD_MASK_LOCK;
  const auto reply = Hold(
      xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
  if (!reply) return locks;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int perModifier = reply->keycodes_per_modifier;
  for (xcb_keysym_t lockKey : {XK_Num_Lock, XK_Scroll_Lock}) {
    const std::vector<std::uint8_t> keys = KeyCodesOf(symbols, lockKey);
    for (int i = 0; i < 8 * perModifier; ++i) {
      if (codes[i] != 0 && std::find(keys.begin(), keys.end(), codes[i]) != keys.end()) {
        locks |= 1 << (i / perModifier);
      }
    }
  }
  return locks;
}

// Every combination of the lock bits, none lit included.
std::vector<std::uint16_t> LockVariants(std::uint16_t locks) {
  std::vector<std::uint16_t> variants;
  for (std::uint16_t subset = locks;; subset = (subset - 1) & locks) {
    variants.push_back(subset);
    if (subset == 0) return variants;
  }
}

// Waits for the answer to a checked request; an error is expected now and then (a key
// grabbed by another client) and must not reach the toolkit's error handler.
bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  const auto error = Hold(xcb_request_check(connection, cookie));
  return !error;
}

bool IsKeymapChange(const xcb_generic_event_t* event, std::uint8_t xkbEvent) {
  const std::uint8_t type = event->response_type & 0x7F;
  if (type == XCB_MAPPING_NOTIFY) {
    return reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request !=
           XCB_MAPPING_POINTER;
  }
  // A toolkit's connection uses the keyboard extension, so the server tells it of a new layout with
  // the extension's events (setxkbmap: a NewKeyboardNotify per keyboard device) instead of
  // MappingNotify. They share one code; the next byte is 0 for NewKeyboardNotify, 1 for MapNotify.
  const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
  return xkbEvent != 0 && type == xkbEvent && xkbType <= 1;
}

}  // namespace

// The keyboard's layout as it is now.
struct X11HotKeys::Keymap {
  explicit Keymap(xcb_connection_t* connection)
      : symbols(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free),
        locks(LockMaskOf(connection, symbols.get())) {}
  std::vector<std::uint8_t> KeyCodes(xcb_keysym_t symbol) const {
    return KeyCodesOf(symbols.get(), symbol);
  }

  KeySymbols symbols;
  std::uint16_t locks;
};

X11HotKeys::X11HotKeys(xcb_connection_t* connection) : connection_(connection) {
  if (!connection_) return;
  root_ = x11::Root(connection_);
  const char kXkb[] = "XKEYBOARD";
  const auto xkb = Hold(xcb_query_extension_reply(
      connection_, xcb_query_extension(connection_, sizeof kXkb - 1, kXkb), nullptr));
  if (xkb && xkb->present) xkbEvent_ = xkb->first_event;
}

X11HotKeys::~X11HotKeys() = default;

void X11HotKeys::ReleaseAll() {
  for (auto& [id, grab] : grabs_) UngrabKeys(grab);
}

bool X11HotKeys::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
  // An identifier in use keeps its combination: a caller that wants another one unregisters
  // first, and a refusal leaves everything as it was.
  if (!connection_ || grabs_.count(id)) return false;

  Grab grab;
  grab.symbol = KeySymbolOf(virtualKey).value;
  grab.modifiers = ModifierMaskOf(modifiers);
  if (grab.symbol == XCB_NO_SYMBOL) return false;
  const Keymap keymap(connection_);
  const bool grabbed = GrabKeys(grab, keymap);
  if (grabbed || keymap.KeyCodes(grab.symbol).empty()) grabs_.emplace(id, std::move(grab));
  return grabbed;
}

bool X11HotKeys::UnregisterHotKey(int id) {
  const auto it = grabs_.find(id);
  if (it == grabs_.end()) return false;
  UngrabKeys(it->second);
  grabs_.erase(it);
  return true;
}

bool X11HotKeys::HeldByUs(const Grab& grab) const {
  return std::any_of(grabs_.begin(), grabs_.end(), [&](const auto& held) {
    const Grab& other = held.second;
    return &other != &grab && other.modifiers == grab.modifiers &&
           std::find_first_of(other.keyCodes.begin(), other.keyCodes.end(), grab.keyCodes.begin(),
                              grab.keyCodes.end()) != other.keyCodes.end();
  });
}

bool X11HotKeys::GrabKeys(Grab& grab, const Keymap& keymap) {
  grab.keyCodes = keymap.KeyCodes(grab.symbol);
  grab.locks = keymap.locks & ~grab.modifiers;
  // The server would let us grab a combination twice; the first registration keeps it.
  if (grab.keyCodes.empty() || HeldByUs(grab)) {
    grab.keyCodes.clear();
    return false;
  }
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint8_t code : grab.keyCodes) {
    for (std::uint16_t lock : LockVariants(grab.locks)) {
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

void X11HotKeys::UngrabKeys(Grab& grab) {
  std::vector<xcb_void_cookie_t> cookies;
  for (std::uint8_t code : grab.keyCodes) {
    for (std::uint16_t lock : LockVariants(grab.locks)) {
      cookies.push_back(xcb_ungrab_key_checked(connection_, code, root_, grab.modifiers | lock));
    }
  }
  for (xcb_void_cookie_t cookie : cookies) Succeeded(connection_, cookie);
  grab.keyCodes.clear();
}

void X11HotKeys::FollowKeymap() {
  const Keymap keymap(connection_);
  // Only the registrations whose key codes or lock bits changed are touched (one switch brings
  // several notices), and all of them are released before any is grabbed, so that two
  // registrations may swap key codes. A key the new layout lacks stays registered, unheld.
  std::vector<Grab*> moved;
  for (auto& [id, grab] : grabs_) {
    if (grab.keyCodes == keymap.KeyCodes(grab.symbol) &&
        grab.locks == (keymap.locks & ~grab.modifiers)) {
      continue;
    }
    UngrabKeys(grab);
    moved.push_back(&grab);
  }
  for (Grab* grab : moved) GrabKeys(*grab, keymap);
}

bool X11HotKeys::HandleEvent(const void* xcbEvent) {
  const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
  if (IsKeymapChange(event, xkbEvent_)) {
    FollowKeymap();
    return false;  // the toolkit follows the new layout too
  }
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);

  // The eight modifier bits (the rest are mouse buttons) less the lock keys must be exactly
  // the combination's: while one of our windows has the focus, keys that no grab took arrive
  // here too, with whatever else was held (Super, AltGr).
  const std::uint16_t state = press->state & 0xFF;
  // Collected first: a callback may register or unregister hot keys.
  std::vector<int> matches;
  for (const auto& [id, grab] : grabs_) {
    if ((state & ~grab.locks) == grab.modifiers &&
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
