/*
 * Builds a _NET_WM_MOVERESIZE client message that asks the window manager to move the window with
 * the pointer, drops this client's pointer grab, and sends the message to the root window, where
 * window managers listen for it. It fails at once, sending nothing, when the window manager does
 * not list that message as supported.
 */
#include "platform/x11/X11WindowMove.h"

#include <cstdint>

#include "platform/x11/X11Connection.h"

namespace zk::x11 {
namespace {

constexpr std::uint32_t kMoveResizeMove = 8;  // _NET_WM_MOVERESIZE_MOVE
constexpr std::uint32_t kSourceApplication = 1;

}  // namespace

bool StartWindowManagerMove(xcb_connection_t* c, xcb_window_t window, int rootX, int rootY) {
  if (!c || !WindowManagerSupports(c, "_NET_WM_MOVERESIZE")) return false;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom(c, "_NET_WM_MOVERESIZE");
  // Negative root coordinates become their 32-bit two's-complement pattern through the cast.
  message.data.data32[0] = static_cast<std::uint32_t>(rootX);
  message.data.data32[1] = static_cast<std::uint32_t>(rootY);
  message.data.data32[2] = kMoveResizeMove;
  message.data.data32[3] = XCB_BUTTON_INDEX_1;
  message.data.data32[4] = kSourceApplication;
  // The press gave this client the pointer; the window manager grabs it for the move.
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_send_event(c, 0, Root(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  return true;
}

}  // namespace zk::x11
