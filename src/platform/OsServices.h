#pragma once
// Desktop services outside any one window.
#include <vector>

namespace zk {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

class OsServices {
 public:
  virtual ~OsServices() = default;
  // The primary screen's area that panels and task bars leave free.
  virtual TRect WorkArea() = 0;
  // Each screen's whole area, in the coordinates that window positions use.
  virtual std::vector<TRect> Screens() = 0;
  // The desktop: the bounding rectangle of all screens, in the coordinates windows are placed in.
  virtual TRect VirtualScreen() = 0;
  // Whether either Shift key is down at this moment (the keyboard's state now, not an event's).
  virtual bool ShiftDown() = 0;
};

}  // namespace zk
