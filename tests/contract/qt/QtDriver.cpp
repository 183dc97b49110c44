// The contract on the real backend, inside the desktop session of scripts/with-desktop: Qt's
// event loop on the monotonic clock, keys typed through the X server's test extension
// (xdotool) while another client has the focus, and windows as the X server has them.
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "contract/QtLoopDriver.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtFormPeer.h"
#include "platform/qt/X11HotKeyService.h"

namespace zk::contract {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kVkF1 = 0x70, kVkF12 = 0x7B;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The key's name for xdotool and its key symbol; the cases use only F-keys.
std::string KeyName(unsigned virtualKey) {
  if (virtualKey < kVkF1 || virtualKey > kVkF12) {
    ADD_FAILURE() << "no key name for virtual key " << virtualKey;
    return "F1";
  }
  return "F" + std::to_string(virtualKey - kVkF1 + 1);
}

std::string Combination(unsigned modifiers, unsigned virtualKey) {
  std::string keys;
  if (modifiers & kModShift) keys += "shift+";
  if (modifiers & kModControl) keys += "ctrl+";
  if (modifiers & kModAlt) keys += "alt+";
  return keys + KeyName(virtualKey);
}

void Run(const std::string& command) {
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Another X client on a connection of its own: it holds the focus and grabs keys the way
// another application would, and looks at our windows the way the window manager sees them.
class OtherClient {
 public:
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~OtherClient() {
    Check(xcb_ungrab_key_checked(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY));
    xcb_disconnect(connection_);
  }

  std::vector<xcb_keycode_t> KeyCodes(xcb_keysym_t symbol) {
    std::vector<xcb_keycode_t> codes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, symbol);
    for (xcb_keycode_t* code = list; code && *code; ++code) codes.push_back(*code);
    std::free(list);
    xcb_key_symbols_free(symbols);
    return codes;
  }

  bool Grab(xcb_keycode_t code, std::uint16_t modifiers) {
    return Check(xcb_grab_key_checked(connection_, 1, root_, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC));
  }

  // A plain window that takes the keyboard focus; keys that reach it are lost.
  bool TakeFocus(const std::function<bool(const std::function<bool()>&)>& eventually) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    xcb_map_window(connection_, window);
    const bool viewable = eventually([&] {
      Reply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(connection_,
                                          xcb_get_window_attributes(connection_, window), nullptr),
          &std::free);
      return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    });
    return viewable && Check(xcb_set_input_focus_checked(connection_, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                         window, XCB_CURRENT_TIME));
  }

  bool HasState(xcb_window_t window, const char* state) {
    const xcb_atom_t property = Atom("_NET_WM_STATE"), wanted = Atom(state);
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_ATOM, 0, 64),
            nullptr),
        &std::free);
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
  }

  // The window's client rectangle, and the rectangle of its top-level ancestor (the window
  // manager's frame, or the window itself when it is not framed), in root coordinates.
  ScreenGeometry Geometry(xcb_window_t window) {
    ScreenGeometry g;
    g.client = RootRect(window, false);
    xcb_window_t top = window;
    for (;;) {
      Reply<xcb_query_tree_reply_t> tree(
          xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr), &std::free);
      if (!tree || tree->parent == root_ || tree->parent == XCB_NONE) break;
      top = tree->parent;
    }
    g.outer = RootRect(top, true);
    return g;
  }

 private:
  TRect RootRect(xcb_window_t window, bool withBorder) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
        &std::free);
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr),
        &std::free);
    if (!geometry || !at) return {};
    const int border = withBorder ? geometry->border_width : 0;
    const int left = at->dst_x - border, top = at->dst_y - border;
    return {left, top, left + geometry->width + 2 * border, top + geometry->height + 2 * border};
  }
  xcb_atom_t Atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  bool Check(xcb_void_cookie_t cookie) {
    Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie), &std::free);
    return !error;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

class QtDriver : public QtLoopDriver {
 public:
  QtDriver() : QtLoopDriver(5s) { SetBackend(&backend_); }
  ~QtDriver() override {
    sentinel_.reset();
    other_.reset();
    SetBackend(nullptr);
  }

  std::string Unavailable() override {
    if (QGuiApplication::platformName() != "xcb")
      return "needs the X server and the sound server of scripts/with-desktop";
    return {};
  }
  Backend& TheBackend() override { return backend_; }

  void Press(unsigned modifiers, unsigned virtualKey) override {
    Sentinel();
    Run("xdotool key " + Combination(modifiers, virtualKey) + " F12");
    Settle();
  }
  void Hold(unsigned modifiers, unsigned virtualKey, int ms) override {
    Sentinel();
    Run("xdotool keydown " + Combination(modifiers, virtualKey));
    Wait(ms);
    Run("xdotool keyup " + Combination(modifiers, virtualKey));
    Run("xdotool key F12");
    Settle();
  }
  bool HoldElsewhere(unsigned modifiers, unsigned virtualKey) override {
    std::uint16_t mask = 0;
    if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kModAlt) mask |= XCB_MOD_MASK_1;
    // One grab of the plain combination is enough to take it from us.
    const std::vector<xcb_keycode_t> codes = Other().KeyCodes(XK_F1 + (virtualKey - kVkF1));
    bool all = !codes.empty();
    for (xcb_keycode_t code : codes) all = Other().Grab(code, mask) && all;
    return all;
  }
  // The US keymap of the test session has no Zenkaku_Hankaku key.
  std::optional<unsigned> KeyNotOnKeyboard() override {
    if (Other().KeyCodes(XK_Zenkaku_Hankaku).empty()) return 0xF4;
    return std::nullopt;
  }

  std::uintptr_t WindowIdentity(TForm& form) override { return WindowOf(form); }
  bool TopmostOnScreen(TForm& form) override {
    return Other().HasState(WindowOf(form), "_NET_WM_STATE_ABOVE");
  }
  ScreenGeometry OnScreen(TForm& form) override { return Other().Geometry(WindowOf(form)); }

 private:
  // The X window that is on the screen now. Qt makes a new one when a window first shown
  // with stay-on-top had it set while hidden, and QWidget::winId() keeps the old number then;
  // QWindow::winId() follows.
  static xcb_window_t WindowOf(TForm& form) {
    QWidget* widget = QtFormWidgetOf(form.Peer());
    QWindow* window = widget ? widget->windowHandle() : nullptr;
    return window ? static_cast<xcb_window_t>(window->winId()) : XCB_NONE;
  }

  OtherClient& Other() {
    if (!other_) {
      other_ = std::make_unique<OtherClient>();
      EXPECT_TRUE(other_->TakeFocus([this](const auto& c) { return Eventually(c); }));
    }
    return *other_;
  }

  // Keys are typed followed by F12, whose hot-key message the driver waits for: the server
  // delivers key events in order, so every message of the keys before it has been handled by
  // then. F12 is grabbed by a hot-key service of the driver's own, apart from the backend's.
  void Sentinel() {
    Other();
    if (sentinel_) return;
    sentinel_ = std::make_unique<X11HotKeyService>();
    sentinel_->OnHotKey = [this](std::intptr_t) { ++sentinelHits_; };
    EXPECT_TRUE(sentinel_->RegisterHotKey(0, 0, kVkF12));
  }
  void Settle() {
    EXPECT_TRUE(Eventually([&] { return sentinelHits_ > settled_; })) << "the keys never arrived";
    settled_ = sentinelHits_;
  }

  QtBackend backend_;
  std::unique_ptr<OtherClient> other_;
  std::unique_ptr<X11HotKeyService> sentinel_;
  int sentinelHits_ = 0;
  int settled_ = 0;
};

}  // namespace

BackendUnderTest ContractBackend() {
  return {"Qt", [] { return std::make_unique<QtDriver>(); }};
}

}  // namespace zk::contract
