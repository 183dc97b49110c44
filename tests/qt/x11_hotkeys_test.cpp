// Global hot keys against the real X server of the test session: keys are typed with xdotool
// while another X client holds the focus, and other clients grab keys to compete with us.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/X11HotKeyService.h"

namespace zk {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::intptr_t>;

// Xvfb's keymap puts NumLock on Mod2.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, kNumLock,
                                           kNumLock | XCB_MOD_MASK_LOCK};
constexpr unsigned kVkF1 = 0x70, kVkF2 = 0x71, kVkF3 = 0x72, kVkF4 = 0x73, kVkF12 = 0x7B;
constexpr unsigned kVkF5 = 0x74, kVkF6 = 0x75, kVkPrint = 0x2C, kVkZenkakuHankaku = 0xF4;

void RunCommand(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = 20s) {
  QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Another X client on a connection of its own.
class OtherClient {
 public:
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  // Lets go of its grabs before it disconnects, so that they are gone before the next request
  // of anyone else.
  ~OtherClient() {
    Check(xcb_ungrab_key_checked(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY));
    xcb_disconnect(connection_);
  }

  // Key codes of the keymap as it is now.
  std::vector<std::uint8_t> KeyCodes(xcb_keysym_t symbol) {
    std::vector<std::uint8_t> codes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, symbol);
    for (xcb_keycode_t* code = list; code && *code; ++code) codes.push_back(*code);
    std::free(list);
    xcb_key_symbols_free(symbols);
    return codes;
  }

  bool Grab(std::uint8_t code, std::uint16_t modifiers) {
    return Check(xcb_grab_key_checked(connection_, 1, root_, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC));
  }

  // True when this client can grab the key with every lock variant (and then lets go again).
  bool CanGrabAllVariants(std::uint8_t code, std::uint16_t modifiers) {
    bool all = true;
    for (std::uint16_t lock : kLockVariants) {
      if (!Grab(code, modifiers | lock)) all = false;
      Check(xcb_ungrab_key_checked(connection_, code, root_, modifiers | lock));
    }
    return all;
  }

  // The modifier map: eight rows (Shift, Lock, Control, Mod1 to Mod5) of key codes, 0 unused.
  std::vector<std::uint8_t> ModifierMap() {
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr),
        &std::free);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    return {codes, codes + 8 * reply->keycodes_per_modifier};
  }

  bool SetModifierMap(const std::vector<std::uint8_t>& map) {
    std::unique_ptr<xcb_set_modifier_mapping_reply_t, decltype(&std::free)> reply(
        xcb_set_modifier_mapping_reply(
            connection_, xcb_set_modifier_mapping(connection_, map.size() / 8, map.data()),
            nullptr),
        &std::free);
    return reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
  }

  std::uint16_t ModifierState() {
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr),
        &std::free);
    return reply ? reply->mask : 0;
  }

  // A plain window of this client that takes the keyboard focus, as another application's
  // would. It selects no key events: keys that reach it are lost.
  void TakeFocus() {
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    xcb_map_window(connection_, window);
    ASSERT_TRUE(PumpUntil([&] {
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
          xcb_get_window_attributes_reply(connection_,
                                          xcb_get_window_attributes(connection_, window), nullptr),
          &std::free);
      return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }));
    ASSERT_TRUE(GiveFocus(window));
  }

  bool GiveFocus(xcb_window_t window) {
    return Check(xcb_set_input_focus_checked(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window,
                                             XCB_CURRENT_TIME));
  }

 private:
  bool Check(xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    std::free(error);
    return error == nullptr;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

class X11HotKeys : public ::testing::Test {
 protected:
  // A key registered in every test: once its callback arrives, every callback of the keys
  // typed before it has arrived too (the server delivers events in order).
  static constexpr int kSentinel = 0xFFFE;

  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    // A test that died while another layout was in force must not leave it to the next one.
    if (!focusHolder_.KeyCodes(XK_Zenkaku_Hankaku).empty()) RunCommand("setxkbmap -layout us");
    ASSERT_NO_FATAL_FAILURE(focusHolder_.TakeFocus());
    service_ = std::make_unique<X11HotKeyService>();
    service_->OnHotKey = [this](std::intptr_t id) { fired_.push_back(id); };
    ASSERT_TRUE(service_->RegisterHotKey(kSentinel, 0, kVkF12));
  }

  // Types the keys (xdotool's key syntax) and gives the hot-key callbacks they caused.
  Ids Hits(const std::string& keys) {
    fired_.clear();
    RunCommand("xdotool key " + keys + " F12");
    EXPECT_TRUE(PumpUntil([&] { return !fired_.empty() && fired_.back() == kSentinel; }))
        << "the sentinel key never arrived after " << keys;
    Ids hits = fired_;
    std::erase(hits, kSentinel);
    return hits;
  }

  OtherClient focusHolder_;
  std::unique_ptr<X11HotKeyService> service_;
  Ids fired_;
};

TEST_F(X11HotKeys, EveryPressGivesOneCallbackWithItsId) {
  ASSERT_TRUE(service_->RegisterHotKey(0xC001, 0, kVkF1));
  EXPECT_EQ(Hits("F1"), (Ids{0xC001}));
  EXPECT_EQ(Hits("F1 F1 F1"), (Ids{0xC001, 0xC001, 0xC001}));
}

TEST_F(X11HotKeys, ModifierMustMatchExactly) {
  ASSERT_TRUE(service_->RegisterHotKey(7, kModControl, kVkF1));
  EXPECT_EQ(Hits("F1"), Ids{});
  EXPECT_EQ(Hits("shift+ctrl+F1"), Ids{});
  EXPECT_EQ(Hits("alt+F1"), Ids{});
  EXPECT_EQ(Hits("ctrl+F1"), (Ids{7}));
}

// Turns a lock key on for its lifetime (the session's X server is shared by later tests).
class LockKeyOn {
 public:
  LockKeyOn(OtherClient& client, const std::string& key) : client_(client), key_(key) {
    before_ = client_.ModifierState();
    RunCommand("xdotool key " + key_);
    changed_ = PumpUntil([&] { return client_.ModifierState() != before_; });
  }
  ~LockKeyOn() {
    RunCommand("xdotool key " + key_);
    EXPECT_TRUE(PumpUntil([&] { return client_.ModifierState() == before_; }));
  }
  bool changed() const { return changed_; }

 private:
  OtherClient& client_;
  std::string key_;
  std::uint16_t before_ = 0;
  bool changed_ = false;
};

TEST_F(X11HotKeys, StillFiresWhileALockKeyIsOn) {
  ASSERT_TRUE(service_->RegisterHotKey(1, 0, kVkF1));
  ASSERT_TRUE(service_->RegisterHotKey(2, kModShift, kVkF1));
  for (const char* key : {"Num_Lock", "Caps_Lock"}) {
    SCOPED_TRACE(key);
    LockKeyOn lock(focusHolder_, key);
    ASSERT_TRUE(lock.changed());
    EXPECT_EQ(Hits("F1 shift+F1"), (Ids{1, 2}));
  }
}

// Some keymaps give ScrollLock a modifier (here Mod3 alone, as xmodmap would; newer keymaps
// give Mod3 a key of their own, which goes for the test); a lit ScrollLock is then a lock like
// the others. The change comes after the registration, as it would at run time.
TEST_F(X11HotKeys, ScrollLockWithAModifierIsALockToo) {
  ASSERT_TRUE(service_->RegisterHotKey(1, 0, kVkF1));
  ASSERT_TRUE(service_->RegisterHotKey(2, kModShift, kVkF1));
  const std::vector<std::uint8_t> original = focusHolder_.ModifierMap();
  std::vector<std::uint8_t> map = original;
  const std::size_t perModifier = map.size() / 8, mod3 = 5 * perModifier;
  std::fill_n(map.begin() + mod3, perModifier, std::uint8_t{0});
  map[mod3] = focusHolder_.KeyCodes(XK_Scroll_Lock).at(0);
  struct Restore {
    OtherClient& client;
    const std::vector<std::uint8_t>& map;
    ~Restore() {
      EXPECT_TRUE(client.SetModifierMap(map));
      QGuiApplication::sync();
    }
  } restore{focusHolder_, original};
  ASSERT_TRUE(focusHolder_.SetModifierMap(map));
  QGuiApplication::sync();

  LockKeyOn lock(focusHolder_, "Scroll_Lock");
  ASSERT_EQ(focusHolder_.ModifierState() & XCB_MOD_MASK_3, XCB_MOD_MASK_3);
  EXPECT_EQ(Hits("F1 shift+F1"), (Ids{1, 2}));
}

// Every key press that reaches this program. It runs before the hot-key filter (the filter
// installed last runs first), so a test can tell a key we ignored from a key that never came.
class KeyPressLog : public QAbstractNativeEventFilter {
 public:
  KeyPressLog() { QCoreApplication::instance()->installNativeEventFilter(this); }
  ~KeyPressLog() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (type == "xcb_generic_event_t" && (event->response_type & 0x7F) == XCB_KEY_PRESS) {
      const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
      presses_.push_back({press->detail, static_cast<std::uint16_t>(press->state & 0xFF)});
    }
    return false;
  }
  bool Saw(std::uint8_t code, std::uint16_t modifiers) const {
    return std::find(presses_.begin(), presses_.end(), std::pair{code, modifiers}) !=
           presses_.end();
  }

 private:
  std::vector<std::pair<std::uint8_t, std::uint16_t>> presses_;
};

// While one of our own windows has the focus, keys that no grab takes arrive as ordinary key
// presses, and the filter alone decides: a combination with another modifier (Super on Mod4,
// AltGr's ISO_Level3_Shift on Mod5) is not the hot key. The window manager keeps Super+F1..F4
// for itself, so F5 and F6 are used.
TEST_F(X11HotKeys, ExactCombinationsWhileOurOwnWindowHasTheFocus) {
  QWindow window;
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.isExposed(); }));
  ASSERT_TRUE(focusHolder_.GiveFocus(static_cast<xcb_window_t>(window.winId())));
  ASSERT_TRUE(PumpUntil([&] { return window.isActive(); }));
  ASSERT_TRUE(service_->RegisterHotKey(1, 0, kVkF5));
  ASSERT_TRUE(service_->RegisterHotKey(2, kModShift, kVkF6));
  const std::uint8_t f5 = focusHolder_.KeyCodes(XK_F5).at(0);

  KeyPressLog log;
  struct Case {
    const char* keys;
    Ids hits;
  };
  const Case cases[] = {{"super+F5", {}},
                        {"ISO_Level3_Shift+F5", {}},
                        {"super+shift+F6", {}},
                        {"ISO_Level3_Shift+shift+F6", {}},
                        {"F5 shift+F6", {1, 2}}};
  for (const Case& c : cases) EXPECT_EQ(Hits(c.keys), c.hits) << c.keys;
  EXPECT_TRUE(log.Saw(f5, XCB_MOD_MASK_4)) << "Super+F5 never reached our window";
  EXPECT_TRUE(log.Saw(f5, XCB_MOD_MASK_5)) << "AltGr+F5 never reached our window";

  for (const char* key : {"Num_Lock", "Caps_Lock"}) {
    SCOPED_TRACE(key);
    LockKeyOn lock(focusHolder_, key);
    ASSERT_TRUE(lock.changed());
    for (const Case& c : cases) EXPECT_EQ(Hits(c.keys), c.hits) << c.keys;
  }
}

TEST_F(X11HotKeys, CombinationHeldByAnotherClientIsRefusedWithoutTrace) {
  const std::uint8_t f2 = focusHolder_.KeyCodes(XK_F2).at(0);
  // The other client holds the plain combination, or only its NumLock variant: either way
  // the hot key would not work reliably, and what we grabbed before the refusal is given back.
  for (std::uint16_t heldVariant : {std::uint16_t{0}, kNumLock}) {
    SCOPED_TRACE(heldVariant);
    {
      OtherClient holder;
      ASSERT_TRUE(holder.Grab(f2, heldVariant));
      EXPECT_FALSE(service_->RegisterHotKey(3, 0, kVkF2));
      EXPECT_EQ(Hits("F2"), Ids{});
      EXPECT_FALSE(service_->UnregisterHotKey(3));
      OtherClient third;
      for (std::uint16_t lock : kLockVariants) {
        if (lock != heldVariant) {
          EXPECT_TRUE(third.Grab(f2, lock)) << lock;
        }
      }
    }
    // Both clients are gone: the combination is free for us now.
    EXPECT_TRUE(service_->RegisterHotKey(3, 0, kVkF2));
    EXPECT_EQ(Hits("F2"), (Ids{3}));
    EXPECT_TRUE(service_->UnregisterHotKey(3));
  }
}

TEST_F(X11HotKeys, FirstRegistrationKeepsACombinationUsedTwice) {
  ASSERT_TRUE(service_->RegisterHotKey(1, 0, kVkF3));
  EXPECT_FALSE(service_->RegisterHotKey(2, 0, kVkF3));
  EXPECT_TRUE(service_->RegisterHotKey(3, kModShift, kVkF3));
  EXPECT_EQ(Hits("F3 shift+F3"), (Ids{1, 3}));
  // The refused one never held anything, so withdrawing it leaves the first in place.
  EXPECT_FALSE(service_->UnregisterHotKey(2));
  EXPECT_EQ(Hits("F3"), (Ids{1}));
}

TEST_F(X11HotKeys, AnIdInUseIsRefusedAndKeepsItsCombination) {
  ASSERT_TRUE(service_->RegisterHotKey(4, 0, kVkF3));
  EXPECT_FALSE(service_->RegisterHotKey(4, kModControl, kVkF3));
  EXPECT_EQ(Hits("F3 ctrl+F3"), (Ids{4}));
  ASSERT_TRUE(service_->UnregisterHotKey(4));
  ASSERT_TRUE(service_->RegisterHotKey(4, kModControl, kVkF3));
  EXPECT_EQ(Hits("F3 ctrl+F3"), (Ids{4}));
}

// Print is produced by two keys in Xvfb's keymap; both are grabbed and both are given back.
// (Plain Print belongs to the window manager, so Shift+Print is used.)
TEST_F(X11HotKeys, KeysAreFreeForOthersAfterUnregisterAndAfterDestruction) {
  OtherClient other;
  const std::vector<std::uint8_t> print = other.KeyCodes(XK_Print);
  const std::vector<std::uint8_t> f4 = other.KeyCodes(XK_F4);
  ASSERT_FALSE(print.empty());
  ASSERT_TRUE(service_->RegisterHotKey(5, kModShift, kVkPrint));
  ASSERT_TRUE(service_->RegisterHotKey(6, kModControl, kVkF4));
  for (std::uint8_t code : print) EXPECT_FALSE(other.CanGrabAllVariants(code, XCB_MOD_MASK_SHIFT));
  EXPECT_EQ(Hits("shift+Print ctrl+F4"), (Ids{5, 6}));

  EXPECT_TRUE(service_->UnregisterHotKey(5));
  EXPECT_FALSE(service_->UnregisterHotKey(5));
  for (std::uint8_t code : print) EXPECT_TRUE(other.CanGrabAllVariants(code, XCB_MOD_MASK_SHIFT));
  EXPECT_EQ(Hits("shift+Print"), Ids{});

  service_.reset();
  for (std::uint8_t code : f4) EXPECT_TRUE(other.CanGrabAllVariants(code, XCB_MOD_MASK_CONTROL));
  for (std::uint8_t code : other.KeyCodes(XK_F12)) EXPECT_TRUE(other.CanGrabAllVariants(code, 0));
}

TEST_F(X11HotKeys, KeysWithoutAKeySymbolAreRefused) {
  for (unsigned virtualKey : {0x00u, 0x41u, 0x5Bu, 0xFFFFu}) {
    EXPECT_FALSE(service_->RegisterHotKey(8, 0, virtualKey)) << virtualKey;
    EXPECT_FALSE(service_->UnregisterHotKey(8));
  }
}

// Puts a keyboard layout in force and the US layout back afterwards, whatever the test did
// (the session's X server is shared by later tests). Each switch returns once this program has
// handled the server's notification of it, so that keys typed next meet the new grabs.
class KeyboardLayout {
 public:
  explicit KeyboardLayout(const std::string& layout) { Switch(layout); }
  ~KeyboardLayout() { Switch("us"); }

 private:
  static void Switch(const std::string& layout) {
    RunCommand("setxkbmap -layout " + layout);
    QGuiApplication::sync();
  }
};

TEST_F(X11HotKeys, JapaneseKeysOnAJapaneseLayout) {
  struct Key {
    unsigned virtualKey;
    xcb_keysym_t symbol;
    const char* name;
  };
  const Key keys[] = {{0xF4, XK_Zenkaku_Hankaku, "Zenkaku_Hankaku"},
                      {0x1D, XK_Muhenkan, "Muhenkan"},
                      {0x1C, XK_Henkan, "Henkan"},
                      {0xF2, XK_Hiragana_Katakana, "Hiragana_Katakana"}};
  // The US layout has no Zenkaku_Hankaku key: a key missing from the keymap is refused.
  if (focusHolder_.KeyCodes(XK_Zenkaku_Hankaku).empty()) {
    EXPECT_FALSE(service_->RegisterHotKey(0xC1F4, 0, 0xF4));
    // Kept for a later layout under its identifier: let it go before registering it anew.
    service_->UnregisterHotKey(0xC1F4);
  }
  KeyboardLayout jp("jp");
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    const int id = 0xC100 + static_cast<int>(key.virtualKey);
    if (focusHolder_.KeyCodes(key.symbol).empty()) {
      EXPECT_FALSE(service_->RegisterHotKey(id, 0, key.virtualKey));
      continue;
    }
    ASSERT_TRUE(service_->RegisterHotKey(id, 0, key.virtualKey));
    EXPECT_EQ(Hits(key.name), (Ids{id}));
  }
}

// After a layout switch the grabs follow the keys: Zenkaku_Hankaku, missing on the US layout,
// works once the Japanese layout brings it (as when the session applies its layout after we
// started), and its key code, which is grave again on the US layout, is given back.
TEST_F(X11HotKeys, GrabsFollowTheKeyboardLayout) {
  OtherClient other;
  const std::uint8_t graveOnUs = other.KeyCodes(XK_grave).at(0);
  ASSERT_TRUE(other.KeyCodes(XK_Zenkaku_Hankaku).empty());
  ASSERT_TRUE(service_->RegisterHotKey(1, 0, kVkF5));
  EXPECT_FALSE(service_->RegisterHotKey(2, 0, kVkZenkakuHankaku));
  // Until a layout has the key, it is registered but grabs nothing.
  EXPECT_TRUE(other.CanGrabAllVariants(graveOnUs, 0));
  {
    KeyboardLayout jp("jp");
    ASSERT_EQ(other.KeyCodes(XK_Zenkaku_Hankaku), std::vector<std::uint8_t>{graveOnUs});
    EXPECT_EQ(Hits("Zenkaku_Hankaku F5"), (Ids{2, 1}));
    EXPECT_FALSE(other.CanGrabAllVariants(graveOnUs, 0));
    ASSERT_TRUE(service_->RegisterHotKey(3, kModShift, kVkZenkakuHankaku));
  }
  EXPECT_EQ(Hits("grave shift+grave F5"), (Ids{1}));
  EXPECT_TRUE(other.CanGrabAllVariants(graveOnUs, 0));
  EXPECT_TRUE(other.CanGrabAllVariants(graveOnUs, XCB_MOD_MASK_SHIFT));
  // The identifiers stayed registered all along: the next layout with the key grabs it again.
  {
    KeyboardLayout jp("jp");
    EXPECT_EQ(Hits("Zenkaku_Hankaku shift+Zenkaku_Hankaku F5"), (Ids{2, 3, 1}));
  }
  EXPECT_TRUE(service_->UnregisterHotKey(2));
  EXPECT_TRUE(service_->UnregisterHotKey(3));
}

TEST_F(X11HotKeys, HeldKeyFiresForEveryAutoRepeat) {
  ASSERT_TRUE(service_->RegisterHotKey(9, 0, kVkF1));
  fired_.clear();
  RunCommand("xdotool keydown F1");
  const bool repeated = PumpUntil([&] { return fired_.size() >= 3; }, 5s);
  RunCommand("xdotool keyup F1");
  if (!repeated && fired_.size() == 1) GTEST_SKIP() << "the server does not repeat keys";
  EXPECT_TRUE(repeated);
  EXPECT_EQ(std::count(fired_.begin(), fired_.end(), 9), std::ssize(fired_));
  Hits("");                    // the repeats still on their way
  EXPECT_EQ(Hits(""), Ids{});  // and none after the release
}

}  // namespace
}  // namespace zk
