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

namespace {

bool ReadPublishedExtents(xcb_connection_t* c, xcb_window_t window, TRect* extents) {
  const auto reply = Hold(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
      nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return false;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  *extents = {int(v[0]), int(v[2]), int(v[1]), int(v[3])};
  return true;
}

// The frame from the window's edges to the outer edges of its top-level ancestor, the frame
// window that the window manager put it in (a child of the root). False while the window is
// a child of the root itself, or while the frame window is not yet around it: until the frame
// is shown, the window manager may still be sizing it (i3 first makes it as large as a small
// window, then grows it to its own smallest size).
bool MeasureFrame(xcb_connection_t* c, xcb_window_t window, TRect* extents) {
  xcb_window_t frame = window;
  for (;;) {
    const auto tree = Hold(xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr));
    if (!tree || tree->parent == XCB_WINDOW_NONE) return false;
    if (tree->parent == tree->root) break;
    frame = tree->parent;
  }
  if (frame == window) return false;
  const auto shown =
      Hold(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr));
  if (!shown || shown->map_state != XCB_MAP_STATE_VIEWABLE) return false;
  const auto inner = Hold(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  const auto outer = Hold(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
  const auto at = Hold(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, frame, 0, 0), nullptr));
  if (!inner || !outer || !at) return false;
  // The frame window's own border lies outside its origin and size.
  const int border = outer->border_width;
  const TRect measured{at->dst_x + border, at->dst_y + border,
                       outer->width + border - at->dst_x - inner->width,
                       outer->height + border - at->dst_y - inner->height};
  if (measured.Left < 0 || measured.Top < 0 || measured.Right < 0 || measured.Bottom < 0)
    return false;
  *extents = measured;
  return true;
}

}  // namespace

bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, TRect* extents) {
  if (!c) return false;
  if (ReadPublishedExtents(c, window, extents)) return true;
  return !PublishesFrameExtents(c) && MeasureFrame(c, window, extents);
}

bool ReadClientOrigin(xcb_connection_t* c, xcb_window_t window, int* x, int* y) {
  if (!c) return false;
  const auto at = Hold(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, Root(c), 0, 0), nullptr));
  if (!at) return false;
  *x = at->dst_x;
  *y = at->dst_y;
  return true;
}

bool PublishesFrameExtents(xcb_connection_t* c) {
  return WindowManagerSupports(c, "_NET_FRAME_EXTENTS");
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
  c_ = c;
  property_ = Atom(c, "_NET_FRAME_EXTENTS");
  root_ = Root(c);
}

bool FrameWatch::MeasuresFrame() {
  if (!Active()) return false;
  if (!publishes_) publishes_ = PublishesFrameExtents(c_);
  return !publishes_;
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
      if (notify->window != window_()) break;
      reparented_(notify->parent == root_);
      if (notify->parent != root_ && MeasuresFrame()) extentsChanged_();
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* notify = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (notify->window == window_() && MeasuresFrame()) extentsChanged_();
      break;
    }
    case XCB_MAP_NOTIFY: {
      // A frame is measured only once it is shown, which may come after the last move.
      const auto* notify = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      if (notify->window == window_() && MeasuresFrame()) extentsChanged_();
      break;
    }
    default:
      break;
  }
}

}  // namespace zk::x11
