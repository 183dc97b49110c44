#include "platform/x11/X11Frame.h"

#include <cstdint>

#include "platform/x11/X11Connection.h"

namespace zk::x11 {
namespace {

// The Motif window manager hint, as window managers read it.
struct MotifHints {
  std::uint32_t flags, functions, decorations;
  std::int32_t inputMode;
  std::uint32_t status;
};
constexpr std::uint32_t kHintFunctions = 1u << 0, kHintDecorations = 1u << 1;
constexpr std::uint32_t kFuncResize = 1u << 1, kFuncMove = 1u << 2, kFuncMinimize = 1u << 3,
                        kFuncClose = 1u << 5;
constexpr std::uint32_t kDecorBorder = 1u << 1, kDecorResizeHandle = 1u << 2, kDecorTitle = 1u << 3;

}  // namespace

bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, TRect* extents) {
  if (!c) return false;
  const auto reply = Hold(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
      nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return false;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  *extents = {int(v[0]), int(v[2]), int(v[1]), int(v[3])};
  return true;
}

bool LeftButtonDown(xcb_connection_t* c) {
  const auto reply = Hold(xcb_query_pointer_reply(c, xcb_query_pointer(c, Root(c)), nullptr));
  return reply && (reply->mask & XCB_BUTTON_MASK_1);
}

void SetFrameHints(xcb_connection_t* c, xcb_window_t window, FrameHints hints) {
  if (!c) return;
  MotifHints motif{};
  motif.flags = kHintFunctions | kHintDecorations;
  // Close and minimise stay allowed whatever the look: a window manager that is told
  // otherwise ignores a task bar's close (KWin) or the program's own minimise (IceWM).
  motif.functions = kFuncMove | kFuncClose | kFuncMinimize;
  if (hints.resizable) motif.functions |= kFuncResize;
  if (hints.framed) {
    motif.decorations = kDecorBorder | kDecorTitle;
    if (hints.resizable) motif.decorations |= kDecorResizeHandle;
  }
  const xcb_atom_t atom = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5, &motif);
  xcb_flush(c);
}

FrameWatch::FrameWatch(xcb_connection_t* c, std::function<xcb_window_t()> window,
                       std::function<void()> extentsChanged,
                       std::function<void(bool toRoot)> reparented)
    : window_(std::move(window)),
      extentsChanged_(std::move(extentsChanged)),
      reparented_(std::move(reparented)) {
  if (!c) return;
  property_ = Atom(c, "_NET_FRAME_EXTENTS");
  root_ = Root(c);
}

void FrameWatch::HandleEvent(const void* xcbEvent) {
  if (!Active()) return;
  const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
  switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (notify->atom == property_ && notify->window == window_()) extentsChanged_();
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      const auto* notify = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (notify->window == window_()) reparented_(notify->parent == root_);
      break;
    }
    default:
      break;
  }
}

}  // namespace zk::x11
