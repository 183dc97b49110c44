#pragma once
// The window manager's frame around a top-level window, asked over X11. Every function
// answers false when the application does not run on X11.
#include <xcb/xcb.h>

#include "platform/OsServices.h"

namespace zk::x11 {

// _NET_FRAME_EXTENTS of a window (left, right, top, bottom), if the window manager set it.
bool ReadFrameExtents(xcb_window_t window, TRect* extents);
// Asks the window manager which frame it will put around a window that is not mapped yet
// (_NET_REQUEST_FRAME_EXTENTS), and waits a short while for its answer.
bool RequestFrameExtents(xcb_window_t window, TRect* extents);
// Whether the left button is down now (the server's state, not that of a queued event).
bool LeftButtonDown();

}  // namespace zk::x11
