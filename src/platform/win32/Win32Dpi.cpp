/*
 * Converts between designed figures at 96 DPI and real pixels, and between pixel and designed
 * desktop positions across monitors. The newer DPI calls are looked up once, on first use, into a
 * static table; each query falls back to the system DPI or the plain call when a call is missing
 * or gives nothing. Monitors() collects each monitor's pixel rectangle with its DPI, and
 * DesignedPoint, PixelPoint and DesignedRect take the monitor that holds a point, or the nearest
 * one, and scale only the offset from its fixed top-left corner.
 */
#include "platform/win32/Win32Dpi.h"

#include <climits>

namespace zk::win32 {
namespace {

// The DPI calls of Windows 10 (user32) and 8.1 (shcore), when the system has them.
struct DpiCalls {
  UINT(WINAPI* dpiForWindow)(HWND) = nullptr;
  int(WINAPI* systemMetricsForDpi)(int, UINT) = nullptr;
  BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  HRESULT(WINAPI* dpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
};

// A null module or a name the module lacks leaves `function` null, which every caller tests before
// calling; the cast goes through void* to turn the untyped address into the pointer's type.
template <typename Function>
void Find(HMODULE module, const char* name, Function& function) {
  if (module)
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const DpiCalls& Calls() {
  // The lambda runs once, on the first call, and C++ makes that first run thread-safe.
  static const DpiCalls calls = [] {
    DpiCalls found;
    const HMODULE user = ::GetModuleHandleW(L"user32.dll");
    Find(user, "GetDpiForWindow", found.dpiForWindow);
    Find(user, "GetSystemMetricsForDpi", found.systemMetricsForDpi);
    Find(user, "AdjustWindowRectExForDpi", found.adjustWindowRectExForDpi);
    // LoadLibraryW rather than GetModuleHandleW, as shcore need not be loaded yet; if it fails,
    // the pointer stays null.
    Find(::LoadLibraryW(L"shcore.dll"), "GetDpiForMonitor", found.dpiForMonitor);
    return found;
  }();
  return calls;
}

UINT DpiOfMonitor(HMONITOR monitor) {
  UINT x = 0, y = 0;
  // MDT_EFFECTIVE_DPI (0): the scaling the user chose for that monitor.
  if (Calls().dpiForMonitor && Calls().dpiForMonitor(monitor, 0, &x, &y) == S_OK && y > 0) return y;
  return SystemDpi();
}

// The monitor that holds the point, or else the nearest one.
const MonitorScale* MonitorAt(POINT point, const std::vector<MonitorScale>& monitors,
                              bool designed) {
  const MonitorScale* nearest = nullptr;
  long long best = LLONG_MAX;
  for (const MonitorScale& m : monitors) {
    RECT r = m.pixels;
    // Shrinks the monitor to its designed size around its fixed corner: 1920 pixels wide at 144
    // DPI becomes 1280.
    if (designed) {
      r.right = r.left + Unscaled(r.right - r.left, m.dpi);
      r.bottom = r.top + Unscaled(r.bottom - r.top, m.dpi);
    }
    // Right and bottom are exclusive: with left 0 and right 1920, x = 1920 is one pixel away and x
    // = 1919 is inside (zero).
    const long long dx = point.x < r.left     ? r.left - point.x
                         : point.x >= r.right ? point.x - r.right + 1
                                              : 0;
    const long long dy = point.y < r.top       ? r.top - point.y
                         : point.y >= r.bottom ? point.y - r.bottom + 1
                                               : 0;
    const long long distance = dx * dx + dy * dy;
    // Squared distance; only a strictly smaller one replaces the best, so ties go to the earlier
    // monitor, and an empty list returns null.
    if (distance < best) best = distance, nearest = &m;
  }
  return nearest;
}

}  // namespace

int Scaled(int designed, UINT dpi) {
  const long long n = static_cast<long long>(designed) * dpi;
  const long long half = kDesignDpi / 2;
  // Halves round away from zero: 1 at 144 DPI gives (144 + 48) / 96 = 2, and -1 gives -2.
  return static_cast<int>((n >= 0 ? n + half : n - half) / kDesignDpi);
}

int Unscaled(int pixels, UINT dpi) {
  // A zero DPI leaves the figure as it is instead of dividing by zero.
  if (dpi == 0) return pixels;
  const long long n = static_cast<long long>(pixels) * kDesignDpi;
  const long long half = dpi / 2;
  return static_cast<int>((n >= 0 ? n + half : n - half) / dpi);
}

UINT SystemDpi() {
  static const UINT dpi = [] {
    const HDC screen = ::GetDC(nullptr);
    const int found = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return found > 0 ? static_cast<UINT>(found) : kDesignDpi;
  }();
  return dpi;
}

UINT DpiOfWindow(HWND window) {
  if (Calls().dpiForWindow) {
    // A zero answer (for example for a handle that is not a window) falls through to the window's
    // monitor.
    if (const UINT dpi = Calls().dpiForWindow(window)) return dpi;
  }
  return DpiOfMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

int SystemMetricForDpi(int index, UINT dpi) {
  if (Calls().systemMetricsForDpi) return Calls().systemMetricsForDpi(index, dpi);
  // Without it every window has the system's DPI, which the plain metric is given in.
  return ::GetSystemMetrics(index);
}

RECT FrameForDpi(DWORD style, DWORD exStyle, UINT dpi) {
  RECT r{0, 0, 0, 0};
  if (Calls().adjustWindowRectExForDpi)
    Calls().adjustWindowRectExForDpi(&r, style, FALSE, exStyle, dpi);
  else
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // Adjusting an empty rectangle gives negative left and top, such as {-8, -31, 8, 8}; these
  // become the positive thicknesses {8, 31, 8, 8} of the four edges.
  return {-r.left, -r.top, r.right, r.bottom};
}

std::vector<MonitorScale> Monitors() {
  std::vector<MonitorScale> monitors;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT r, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<MonitorScale>*>(list)->push_back({*r, DpiOfMonitor(monitor)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

POINT DesignedPoint(POINT pixels, const std::vector<MonitorScale>& monitors) {
  const MonitorScale* m = MonitorAt(pixels, monitors, false);
  if (!m) return {Unscaled(pixels.x, SystemDpi()), Unscaled(pixels.y, SystemDpi())};
  return {m->pixels.left + Unscaled(pixels.x - m->pixels.left, m->dpi),
          m->pixels.top + Unscaled(pixels.y - m->pixels.top, m->dpi)};
}

POINT PixelPoint(POINT designed, const std::vector<MonitorScale>& monitors, MonitorScale* on) {
  const MonitorScale* m = MonitorAt(designed, monitors, true);
  // With no monitor, `on` gets an empty rectangle at the system DPI.
  if (on) *on = m ? *m : MonitorScale{{0, 0, 0, 0}, SystemDpi()};
  if (!m) return {Scaled(designed.x, SystemDpi()), Scaled(designed.y, SystemDpi())};
  return {m->pixels.left + Scaled(designed.x - m->pixels.left, m->dpi),
          m->pixels.top + Scaled(designed.y - m->pixels.top, m->dpi)};
}

TRect DesignedRect(const RECT& pixels, const std::vector<MonitorScale>& monitors) {
  const MonitorScale* m = MonitorAt({pixels.left, pixels.top}, monitors, false);
  // The whole size is scaled by the DPI of the corner's monitor, even where the rectangle reaches
  // onto another.
  const UINT dpi = m ? m->dpi : SystemDpi();
  const POINT corner = DesignedPoint({pixels.left, pixels.top}, monitors);
  return {corner.x, corner.y, corner.x + Unscaled(pixels.right - pixels.left, dpi),
          corner.y + Unscaled(pixels.bottom - pixels.top, dpi)};
}

}  // namespace zk::win32
