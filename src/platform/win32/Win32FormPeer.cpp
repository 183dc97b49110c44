#include "platform/win32/Win32FormPeer.h"

#include <algorithm>
#include <vector>

#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"ZelkitForm";

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

struct WindowStyle {
  DWORD style;
  DWORD exStyle;
};

constexpr DWORD kDefaultStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME;

// A sizeable window has a caption bar without buttons (a close box only when asked for); a
// dialog has a fixed frame; a borderless one is a bare popup.
WindowStyle StyleFor(const TForm& form) {
  const DWORD closeBox = form.CloseBox() ? WS_SYSMENU : 0;
  switch (form.BorderStyle()) {
    case TBorderStyle::bsSizeable:
      return {kDefaultStyle | closeBox, 0};
    case TBorderStyle::bsDialog:
      return {WS_POPUP | WS_CAPTION | closeBox, WS_EX_DLGMODALFRAME};
    case TBorderStyle::bsNone:
      break;
  }
  return {WS_POPUP, 0};
}

class FormWindow : public FormPeer, public PeerWindow {
 public:
  // Made inside the form's constructor, before the form's own properties exist: the window
  // starts with the form's defaults (sizeable, no caption-bar buttons), and everything else
  // comes with its first change.
  explicit FormWindow(TForm& form) : form_(form) {
    RegisterClassOnce();
    // The first form is the main window; every later one belongs to it (no taskbar button
    // of its own, and always above it).
    const HWND owner = MainFormWindow();
    const HWND window = ::CreateWindowExW(0, kFormClass, L"", kDefaultStyle | WS_CLIPCHILDREN, 0, 0,
                                          0, 0, owner, nullptr, Instance(), nullptr);
    Attach(window);
    dpi_ = DpiOfWindow(window);
    if (!owner) SetMainFormWindow(window);
  }
  ~FormWindow() override {
    if (MainFormWindow() == hwnd_) SetMainFormWindow(nullptr);
  }

  void Changed(Prop what) override {
    switch (what) {
      case Prop::Bounds:
        ApplyGeometry();
        break;
      case Prop::Caption:
        ::SetWindowTextW(hwnd_, Wide(form_.Caption()).c_str());
        break;
      case Prop::Color:
        ::InvalidateRect(hwnd_, nullptr, TRUE);
        break;
      case Prop::BorderStyle:
        ApplyStyle();
        break;
      case Prop::WindowState:
        if (reportingState_ || !::IsWindowVisible(hwnd_)) break;
        ::ShowWindow(hwnd_,
                     form_.WindowState() == TWindowState::wsMinimized ? SW_MINIMIZE : SW_RESTORE);
        break;
      default:
        break;
    }
  }
  void Repaint() override {
    ::RedrawWindow(hwnd_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  UINT Dpi() const override { return dpi_; }
  TRect FrameExtents() override {
    const RECT frame = Frame(dpi_);
    return {Unscaled(frame.left, dpi_), Unscaled(frame.top, dpi_), Unscaled(frame.right, dpi_),
            Unscaled(frame.bottom, dpi_)};
  }
  // F is the frame's thickness, D the caption bar's height plus F, as they are at the
  // window's DPI.
  TRect FrameMetrics() override {
    const int frame = SystemMetricForDpi(SM_CYFRAME, dpi_);
    const int top = SystemMetricForDpi(SM_CYCAPTION, dpi_) + frame;
    const int f = Unscaled(frame, dpi_);
    return {f, Unscaled(top, dpi_), f, f};
  }
  void SetTopmost(bool topmost) override {
    if (topmost)
      ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    else
      ::SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  }
  // The system's own move, as a drag of the caption bar: it follows the mouse until the button
  // is let go.
  void StartSystemMove(int clientX, int clientY) override {
    ::ReleaseCapture();
    ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MOVE | HTCAPTION,
                   MAKELPARAM(static_cast<WORD>(Scaled(clientX, dpi_)),
                              static_cast<WORD>(Scaled(clientY, dpi_))));
  }
  void Show() override {
    ApplyGeometry();
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
  }
  void Hide() override {
    // The owner is enabled again first, so that it becomes the active window.
    EnableOthers();
    ::ShowWindow(hwnd_, SW_HIDE);
  }
  // A nested message loop while the form shows; the program's other windows take no input
  // meanwhile, while their timers and hot keys go on.
  void RunModal() override {
    DisableOthers();
    ApplyGeometry();
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
    MSG message;
    while (form_.Showing() && ::IsWindowVisible(hwnd_)) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        ::PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
        break;
      }
      if (got < 0) break;
      if (::IsDialogMessageW(hwnd_, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    EnableOthers();
    if (::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_HIDE);
  }
  TRect RestoredGeometry() override {
    if (!::IsIconic(hwnd_)) return CurrentGeometry();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(hwnd_, &placement);
    // The restored place is given in work-area coordinates.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const POINT corner = DesignedPoint(
        {placement.rcNormalPosition.left + work.left, placement.rcNormalPosition.top + work.top},
        Monitors());
    return {corner.x, corner.y, corner.x + form_.ClientWidth(), corner.y + form_.ClientHeight()};
  }
  TRect CurrentGeometry() override {
    RECT outer, client;
    ::GetWindowRect(hwnd_, &outer);
    ::GetClientRect(hwnd_, &client);
    const POINT corner = DesignedPoint({outer.left, outer.top}, Monitors());
    return {corner.x, corner.y, corner.x + Unscaled(client.right, dpi_),
            corner.y + Unscaled(client.bottom, dpi_)};
  }

 private:
  static void RegisterClassOnce() {
    static const bool registered = [] {
      WNDCLASSEXW c{};
      c.cbSize = sizeof c;
      c.style = CS_DBLCLKS;
      c.lpfnWndProc = &FormWindow::WindowProc;
      c.hInstance = Instance();
      c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      c.hIcon = ::LoadIconW(Instance(), MAKEINTRESOURCEW(1));
      c.lpszClassName = kFormClass;
      return ::RegisterClassExW(&c) != 0;
    }();
    (void)registered;
  }

  RECT Frame(UINT dpi) const {
    const WindowStyle s = StyleFor(form_);
    return FrameForDpi(s.style, s.exStyle, dpi);
  }

  // Outer corner and client size from the form, scaled to the DPI of the monitor where the
  // corner lies; the frame at that DPI goes around the client. A change of a few designed
  // pixels moves the window by as many scaled pixels from where it is, so that a window that
  // the user placed between two designed positions keeps its place when the program moves it
  // back and forth (compact mode).
  void ApplyGeometry() {
    const POINT designed{form_.Left(), form_.Top()};
    MonitorScale monitor{};
    POINT corner = PixelPoint(designed, Monitors(), &monitor);
    if (placed_.valid && placed_.monitor.dpi == monitor.dpi &&
        ::EqualRect(&placed_.monitor.pixels, &monitor.pixels))
      corner = {placed_.pixels.x + Scaled(designed.x - placed_.designed.x, monitor.dpi),
                placed_.pixels.y + Scaled(designed.y - placed_.designed.y, monitor.dpi)};
    const SIZE size{form_.ClientWidth(), form_.ClientHeight()};
    SIZE client{Scaled(size.cx, monitor.dpi), Scaled(size.cy, monitor.dpi)};
    if (sized_.valid && sized_.dpi == monitor.dpi)
      client = {sized_.pixels.cx + Scaled(size.cx - sized_.designed.cx, monitor.dpi),
                sized_.pixels.cy + Scaled(size.cy - sized_.designed.cy, monitor.dpi)};
    const RECT frame = Frame(monitor.dpi);
    applying_ = true;
    ::SetWindowPos(hwnd_, nullptr, corner.x, corner.y, client.cx + frame.left + frame.right,
                   client.cy + frame.top + frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    applying_ = false;
    placed_ = {true, monitor, designed, corner};
    sized_ = {true, monitor.dpi, size, client};
  }
  // The frame changes on the same window, so that it keeps its identity, its stay-on-top
  // state and everything registered to it; the client keeps its size.
  void ApplyStyle() {
    const WindowStyle s = StyleFor(form_);
    const LONG_PTR kept = ::GetWindowLongPtrW(hwnd_, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED);
    const LONG_PTR topmost = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST;
    applying_ = true;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(s.style | WS_CLIPCHILDREN) | kept);
    ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(s.exStyle) | topmost);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    applying_ = false;
    ApplyGeometry();
  }

  void DisableOthers() {
    disabled_.clear();
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM self) {
          auto* form = reinterpret_cast<FormWindow*>(self);
          if (window != form->hwnd_ && ::IsWindowVisible(window) && ::IsWindowEnabled(window) &&
              dynamic_cast<FormWindow*>(PeerOf(window))) {
            ::EnableWindow(window, FALSE);
            form->disabled_.push_back(window);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
  }
  void EnableOthers() {
    for (HWND window : disabled_)
      if (::IsWindow(window)) ::EnableWindow(window, TRUE);
    disabled_.clear();
  }

  void ClampSize(WINDOWPOS& pos) {
    if (pos.flags & SWP_NOSIZE) return;
    pos.cx = std::max(pos.cx, Scaled(form_.MinWidth(), dpi_));
    pos.cy = std::max(pos.cy, Scaled(form_.MinHeight(), dpi_));
  }
  // The window system minimised or restored the window (from the taskbar, say): the form's
  // state follows, so that the next minimise is a change again.
  void FollowState(bool minimized) {
    if (minimized == (form_.WindowState() == TWindowState::wsMinimized)) return;
    reportingState_ = true;
    form_.SetWindowState(minimized ? TWindowState::wsMinimized : TWindowState::wsNormal);
    reportingState_ = false;
  }
  void ChildrenFollowSize() {
    ::EnumChildWindows(
        hwnd_,
        [](HWND child, LPARAM parent) {
          if (::GetParent(child) == reinterpret_cast<HWND>(parent))
            if (PeerWindow* peer = PeerOf(child)) peer->ParentResized();
          return TRUE;
        },
        reinterpret_cast<LPARAM>(hwnd_));
  }
  // Every control of the form takes the new DPI's font and place.
  void ChildrenFollowDpi() {
    ::EnumChildWindows(
        hwnd_,
        [](HWND child, LPARAM) {
          if (PeerWindow* peer = PeerOf(child)) peer->DpiChanged();
          return TRUE;
        },
        0);
  }
  // The window moved to a monitor of another DPI (or the monitor's scaling changed): its
  // controls follow, and it takes the place the system suggests, whose client keeps the
  // designed size (WM_GETDPISCALEDSIZE). While the program places the window itself, its
  // place is already the one for the new DPI.
  void FollowDpi(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    placed_.valid = sized_.valid = false;
    ChildrenFollowDpi();
    if (!applying_)
      ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
  }
  SIZE ScaledOuterSize(UINT dpi) const {
    const RECT frame = Frame(dpi);
    return {Scaled(form_.ClientWidth(), dpi) + frame.left + frame.right,
            Scaled(form_.ClientHeight(), dpi) + frame.top + frame.bottom};
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleChildMessage(message, wParam, lParam, result)) return result;
    if (HandleMouse(form_, hwnd_, message, wParam, lParam, result)) return result;
    switch (message) {
      case WM_ERASEBKGND: {
        RECT area;
        ::GetClientRect(hwnd_, &area);
        ::FillRect(reinterpret_cast<HDC>(wParam), &area, BrushOf(form_.Color()));
        return 1;
      }
      case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
          FollowState(true);
          return 0;
        }
        FollowState(false);
        if (!applying_) {
          const SIZE client{LOWORD(lParam), HIWORD(lParam)};
          const SIZE designed{Unscaled(client.cx, dpi_), Unscaled(client.cy, dpi_)};
          sized_ = {true, dpi_, designed, client};
          form_.Resized(designed.cx, designed.cy);
        }
        ChildrenFollowSize();
        return 0;
      case WM_MOVE:
        if (!applying_ && !::IsIconic(hwnd_)) {
          RECT outer;
          ::GetWindowRect(hwnd_, &outer);
          const std::vector<MonitorScale> monitors = Monitors();
          const POINT corner{outer.left, outer.top};
          const POINT designed = DesignedPoint(corner, monitors);
          MonitorScale monitor{};
          PixelPoint(designed, monitors, &monitor);
          placed_ = {true, monitor, designed, corner};
          form_.Moved(designed.x, designed.y);
        }
        return 0;
      case WM_GETMINMAXINFO: {
        ::DefWindowProcW(hwnd_, message, wParam, lParam);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (form_.MinWidth() > 0) info->ptMinTrackSize.x = Scaled(form_.MinWidth(), dpi_);
        if (form_.MinHeight() > 0) info->ptMinTrackSize.y = Scaled(form_.MinHeight(), dpi_);
        return 0;
      }
      case WM_GETDPISCALEDSIZE:
        *reinterpret_cast<SIZE*>(lParam) = ScaledOuterSize(LOWORD(wParam));
        return TRUE;
      case WM_DPICHANGED:
        FollowDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
      case WM_WINDOWPOSCHANGING:
        // Every size change holds the smallest size, the program's own and the user's.
        ClampSize(*reinterpret_cast<WINDOWPOS*>(lParam));
        break;
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) form_.Activated();
        break;
      case WM_CLOSE:
        form_.CloseRequested();
        return 0;
      case WM_ENDSESSION:
        // The session ends once the windows have answered: the program's shutdown runs
        // first, and the process ends in it.
        if (wParam && hwnd_ == MainFormWindow()) EndSession();
        return 0;
      default:
        break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
  }
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = dynamic_cast<FormWindow*>(PeerOf(hwnd));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
  }

  // A designed position or client size and the pixels it was given last, at a DPI.
  struct Placed {
    bool valid = false;
    MonitorScale monitor{};
    POINT designed{}, pixels{};
  };
  struct Sized {
    bool valid = false;
    UINT dpi = 0;
    SIZE designed{}, pixels{};
  };

  TForm& form_;
  UINT dpi_ = kDesignDpi;
  Placed placed_;
  Sized sized_;
  bool applying_ = false;
  bool reportingState_ = false;
  std::vector<HWND> disabled_;
};

}  // namespace

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) {
  return std::make_unique<FormWindow>(form);
}

}  // namespace zk::win32
