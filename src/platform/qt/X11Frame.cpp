/*
 * Asks the window manager about frames over the Qt application's X connection with raw xcb
 * requests. Each public function fetches the connection itself, while the helpers in the unnamed
 * namespace take it as a parameter. RequestFrameExtents blocks its thread, polling the property
 * every 2 ms for up to one second.
 */
#include "platform/qt/X11Frame.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace zk::x11 {
namespace {

xcb_connection_t* X11Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// xcb replies are allocated with malloc and must go back through std::free, which this holder does
// on scope exit.
template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  XReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t RootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Whether the running window manager announces `feature` in _NET_SUPPORTED.
bool WmSupports(xcb_connection_t* c, const char* feature) {
  const xcb_atom_t wanted = Atom(c, feature);
  XReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, RootOf(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
          nullptr),
      &std::free);
  // No reply, or values that are not 32-bit, counts as not announced.
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes, four per atom: a 12-byte value holds three atoms.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// _NET_FRAME_EXTENTS of a window (left, right, top, bottom), if the window manager set it.
bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, TRect* extents) {
  XReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
          nullptr),
      &std::free);
  // Only exactly four 32-bit values (16 bytes) count as set.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return false;
  // The property runs left, right, top, bottom; the braces take v[0], v[2], v[1], v[3], so extents
  // 4, 6, 20, 8 fill the rect with 4, 20, 6, 8.
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  *extents = {int(v[0]), int(v[2]), int(v[1]), int(v[3])};
  return true;
}

}  // namespace

bool ReadFrameExtents(xcb_window_t window, TRect* extents) {
  xcb_connection_t* c = X11Connection();
  return c && ReadFrameExtents(c, window, extents);
}

bool LeftButtonDown() {
  xcb_connection_t* c = X11Connection();
  if (!c) return QGuiApplication::mouseButtons() & Qt::LeftButton;
  XReply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(c, xcb_query_pointer(c, RootOf(c)), nullptr), &std::free);
  return reply && (reply->mask & XCB_BUTTON_MASK_1);
}

bool RequestFrameExtents(xcb_window_t window, TRect* extents) {
  xcb_connection_t* c = X11Connection();
  // Without the announcement no answer would come, and the wait would only burn its full second.
  if (!c || !WmSupports(c, "_NET_REQUEST_FRAME_EXTENTS")) return false;
  const xcb_atom_t property = Atom(c, "_NET_FRAME_EXTENTS");
  // An old answer (for another frame) must not pass for the new one.
  xcb_delete_property(c, window, property);
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window;
  request.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  // Sent to the root with the substructure masks, the way client messages meant for the window
  // manager are delivered.
  xcb_send_event(c, 0, RootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(c);
  using Clock = std::chrono::steady_clock;
  // The answer arrives as a property change at some later time, so the property is polled; after
  // one second the frame stays unknown.
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < deadline) {
    if (ReadFrameExtents(c, window, extents)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace zk::x11
