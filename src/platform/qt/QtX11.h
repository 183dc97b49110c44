#pragma once
// The X connection of the running Qt application: the one place that asks Qt for it.
struct xcb_connection_t;

namespace zk {

// Null when the application does not run on X11 (or runs on the offscreen platform).
xcb_connection_t* QtX11Connection();

}  // namespace zk
