#pragma once
// The window manager's frame around a top-level window, over one xcb connection.
#include <xcb/xcb.h>

#include <functional>

#include "platform/OsServices.h"

namespace zk::x11 {

// The frame around a window (left, right, top, bottom): _NET_FRAME_EXTENTS if the window
// manager set it; where it publishes no extents at all (i3), what its frame window holds
// around the window. False while neither is known.
bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, TRect* extents);
// Whether the window manager publishes frame extents (_NET_SUPPORTED names them).
bool PublishesFrameExtents(xcb_connection_t* c);
// Where the window's client area is on the screen now, as the server has it.
bool ReadClientOrigin(xcb_connection_t* c, xcb_window_t window, int* x, int* y);
// Whether the left button is down now (the server's state, not that of a queued event).
bool LeftButtonDown(xcb_connection_t* c);

// What the window asks of the window manager's frame (the Motif hint). The look and the
// functions are separate: a frame without buttons still lets a task bar close and minimise.
struct FrameHints {
  bool framed = true;     // caption bar and border, no buttons; false: no frame at all
  bool resizable = true;  // a resize border and the resize function
};
// Sets the hint in full, both the decorations and the functions, so that nothing of an
// earlier hint is kept by the window manager.
void SetFrameHints(xcb_connection_t* c, xcb_window_t window, FrameHints hints);

// Tells what the window manager does with a window's frame: `extentsChanged` whenever it
// publishes a frame (_NET_FRAME_EXTENTS; it does so once the window is mapped, and again
// when the frame changes), or, where it publishes none, whenever the window goes into a frame,
// changes its place or size in it or is shown; `reparented` when it puts the window into a frame or
// takes it out (true: the window is a child of the root again). The events of the connection
// are handed in by whoever reads them, for the window that `window` names at that moment.
class FrameWatch {
 public:
  FrameWatch(xcb_connection_t* c, std::function<xcb_window_t()> window,
             std::function<void()> extentsChanged, std::function<void(bool toRoot)> reparented);
  // Whether the watch can see anything (there is a connection).
  bool Active() const { return property_ != XCB_ATOM_NONE; }
  // One event of the connection (an xcb_generic_event_t); never consumes it.
  void HandleEvent(const void* xcbEvent);
  // Whether the frame must be measured: the window manager publishes no extents. Asked
  // again until it says yes (it may list what it supports a moment after it has started).
  bool MeasuresFrame();

 private:
  std::function<xcb_window_t()> window_;
  std::function<void()> extentsChanged_;
  std::function<void(bool)> reparented_;
  xcb_connection_t* c_ = nullptr;
  bool publishes_ = false;
  xcb_atom_t property_ = XCB_ATOM_NONE;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace zk::x11
