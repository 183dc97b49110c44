/*
 * Forwards each frame and move call to the x11 layer together with the Qt application's X
 * connection, and feeds Qt's native X events to an x11 frame watch. The filter is installed only
 * when the watch is active, and removed on the same condition, so an inactive watch never sees
 * events.
 */
#include "platform/qt/QtX11Frame.h"

#include <QGuiApplication>

#include "platform/qt/QtX11.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowMove.h"

namespace zk::qtx11 {

bool ReadFrameExtents(xcb_window_t window, TRect* extents) {
  return x11::ReadFrameExtents(QtX11Connection(), window, extents);
}

bool ReadClientOrigin(xcb_window_t window, int* x, int* y) {
  return x11::ReadClientOrigin(QtX11Connection(), window, x, y);
}

bool LeftButtonDown() {
  xcb_connection_t* c = QtX11Connection();
  // Without an X connection, Qt's own record of the mouse buttons answers instead of the server.
  return c ? x11::LeftButtonDown(c) : bool(QGuiApplication::mouseButtons() & Qt::LeftButton);
}

bool WindowManagerRuns() {
  xcb_connection_t* c = QtX11Connection();
  return !c || x11::WindowManagerRuns(c);
}

void SetFrameHints(xcb_window_t window, x11::FrameHints hints) {
  x11::SetFrameHints(QtX11Connection(), window, hints);
}

bool StartWindowManagerMove(xcb_window_t window, int rootX, int rootY) {
  return x11::StartWindowManagerMove(QtX11Connection(), window, rootX, rootY);
}

FrameWatch::FrameWatch(std::function<xcb_window_t()> window, std::function<void()> extentsChanged,
                       std::function<void(bool toRoot)> reparented)
    : watch_(QtX11Connection(), std::move(window), std::move(extentsChanged),
             std::move(reparented)) {
  if (watch_.Active()) QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameWatch::~FrameWatch() {
  // The application may already be gone when the watch is destroyed, and then there is no filter
  // list to leave.
  if (watch_.Active() && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type == "xcb_generic_event_t") watch_.HandleEvent(message);
  // Only X events reach the watch, and none is ever swallowed here.
  return false;  // Qt follows the frame too
}

}  // namespace zk::qtx11
