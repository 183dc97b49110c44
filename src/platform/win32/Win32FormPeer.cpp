#include "platform/win32/Win32FormPeer.h"

#include <vector>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"ZelkitForm";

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
  TRect FrameExtents() override {
    const WindowStyle s = StyleFor(form_);
    RECT r{0, 0, 0, 0};
    ::AdjustWindowRectEx(&r, s.style, FALSE, s.exStyle);
    return {-r.left, -r.top, r.right, r.bottom};
  }
  // F is the frame's thickness, D the caption bar's height plus F.
  TRect FrameMetrics() override {
    const int frame = ::GetSystemMetrics(SM_CYFRAME);
    return {frame, ::GetSystemMetrics(SM_CYCAPTION) + frame, frame, frame};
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
                   MAKELPARAM(static_cast<WORD>(clientX), static_cast<WORD>(clientY)));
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
    const int left = placement.rcNormalPosition.left + work.left;
    const int top = placement.rcNormalPosition.top + work.top;
    return {left, top, left + form_.ClientWidth(), top + form_.ClientHeight()};
  }
  TRect CurrentGeometry() override {
    RECT outer, client;
    ::GetWindowRect(hwnd_, &outer);
    ::GetClientRect(hwnd_, &client);
    return {outer.left, outer.top, outer.left + client.right, outer.top + client.bottom};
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

  // Outer corner and client size from the form; the frame goes around the client.
  void ApplyGeometry() {
    const TRect frame = FrameExtents();
    applying_ = true;
    ::SetWindowPos(hwnd_, nullptr, form_.Left(), form_.Top(),
                   form_.ClientWidth() + frame.Left + frame.Right,
                   form_.ClientHeight() + frame.Top + frame.Bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    applying_ = false;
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
    if (pos.cx < form_.MinWidth()) pos.cx = form_.MinWidth();
    if (pos.cy < form_.MinHeight()) pos.cy = form_.MinHeight();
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
        if (!applying_) form_.Resized(LOWORD(lParam), HIWORD(lParam));
        ChildrenFollowSize();
        return 0;
      case WM_MOVE:
        if (!applying_ && !::IsIconic(hwnd_)) {
          RECT outer;
          ::GetWindowRect(hwnd_, &outer);
          form_.Moved(outer.left, outer.top);
        }
        return 0;
      case WM_GETMINMAXINFO: {
        ::DefWindowProcW(hwnd_, message, wParam, lParam);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (form_.MinWidth() > 0) info->ptMinTrackSize.x = form_.MinWidth();
        if (form_.MinHeight() > 0) info->ptMinTrackSize.y = form_.MinHeight();
        return 0;
      }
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

  TForm& form_;
  bool applying_ = false;
  bool reportingState_ = false;
  std::vector<HWND> disabled_;
};

}  // namespace

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) {
  return std::make_unique<FormWindow>(form);
}

}  // namespace zk::win32
