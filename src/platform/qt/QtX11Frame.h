#pragma once
// The window manager's frame and move on the Qt application's own X connection: the calls of
// platform/x11/X11Frame.h and X11WindowMove.h with that connection, and a frame watch fed by
// Qt's native events. Every call answers false (or does nothing) when the application does not
// run on X11.
#include <QAbstractNativeEventFilter>
#include <functional>

#include "platform/x11/X11Frame.h"

namespace zk::qtx11 {

bool ReadFrameExtents(xcb_window_t window, TRect* extents);
bool ReadClientOrigin(xcb_window_t window, int* x, int* y);
bool LeftButtonDown();
// Whether a window manager runs; true where there is no X connection to ask.
bool WindowManagerRuns();
void SetFrameHints(xcb_window_t window, x11::FrameHints hints);
bool StartWindowManagerMove(xcb_window_t window, int rootX, int rootY);

class FrameWatch : public QAbstractNativeEventFilter {
 public:
  FrameWatch(std::function<xcb_window_t()> window, std::function<void()> extentsChanged,
             std::function<void(bool toRoot)> reparented);
  ~FrameWatch() override;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  // Whether the window manager publishes no frame, so that it is measured.
  bool MeasuresFrame() { return watch_.MeasuresFrame(); }

 private:
  x11::FrameWatch watch_;
};

}  // namespace zk::qtx11
