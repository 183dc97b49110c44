#pragma once
// The window manager's own move of a top-level window, as a drag of its caption bar starts it.
#include <xcb/xcb.h>

namespace zk::x11 {

// Hands the move of `window` to the window manager (_NET_WM_MOVERESIZE) while the left button
// is held: it moves the window with the pointer until the button is let go, keeping the spot
// that was pressed at (rootX, rootY) under the pointer. The program gives the pointer up to it.
// False when the window manager offers no such move.
bool StartWindowManagerMove(xcb_connection_t* c, xcb_window_t window, int rootX, int rootY);

}  // namespace zk::x11
