#pragma once
// The designed layout is in pixels at 96 dots per inch; the program is aware of each monitor's
// own DPI, so every designed figure is scaled to the window's DPI here, and every figure the
// system reports is scaled back. The calls that give a DPI or take one exist only on newer
// systems (Windows 8.1 and 10): they are looked up at run time, and older systems, which give
// every window the system's DPI, get that.
#include <vector>

#include "platform/OsServices.h"
#include "platform/win32/Win32Api.h"

namespace zk::win32 {

constexpr UINT kDesignDpi = 96;

// A designed length in pixels at `dpi`, and back; halves round away from zero.
int Scaled(int designed, UINT dpi);
int Unscaled(int pixels, UINT dpi);

UINT SystemDpi();
UINT DpiOfWindow(HWND window);
// The system metric and the frame around a client area as they are at `dpi`.
int SystemMetricForDpi(int index, UINT dpi);
RECT FrameForDpi(DWORD style, DWORD exStyle, UINT dpi);

// Desktop coordinates: every monitor keeps its top-left corner where the system has it and is
// 96/dpi times as large in designed pixels, so a position on one monitor means the same place
// at every scaling of that monitor (and on the primary monitor simply scales).
struct MonitorScale {
  RECT pixels;
  UINT dpi;
};
std::vector<MonitorScale> Monitors();
POINT DesignedPoint(POINT pixels, const std::vector<MonitorScale>& monitors);
// The pixel position of a designed one, and the monitor it lies on.
POINT PixelPoint(POINT designed, const std::vector<MonitorScale>& monitors,
                 MonitorScale* on = nullptr);
// A rectangle on the monitor of its top-left corner, on that monitor's scale.
TRect DesignedRect(const RECT& pixels, const std::vector<MonitorScale>& monitors);

}  // namespace zk::win32
