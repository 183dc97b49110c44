// The shared pieces of the Win32 peers: finding a control's peer from its window, colours,
// fonts, tooltips, and the parent's side of child notifications.
#include <map>
#include <tuple>
#include <vector>

#include "platform/Application.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk::win32 {
namespace {

constexpr wchar_t kPeerProperty[] = L"ZelkitPeer";

TMouseButton ButtonOf(UINT message) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return TMouseButton::mbRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return TMouseButton::mbMiddle;
    default:
      return TMouseButton::mbLeft;
  }
}

// A press on a panel, a label or a form keeps the mouse until its release, so that the release
// acts on the control that was pressed wherever the pointer is then, as the design's controls
// do. The system's own controls (buttons, boxes, lists) take and let go of the mouse in their
// own way, and a button that lost it before its release would not click.
bool HoldsMouse(const TControl& control) {
  const ControlKind kind = control.Kind();
  return kind == ControlKind::GroupBox || kind == ControlKind::Label || kind == ControlKind::Form;
}

// One tooltip window per top-level window, made when its first hint is set.
HWND TooltipFor(HWND tool) {
  static std::map<HWND, HWND> tooltips;
  const HWND top = ::GetAncestor(tool, GA_ROOT);
  HWND& tip = tooltips[top];
  if (tip && ::IsWindow(tip)) return tip;
  // Topmost, or it would show behind the always-on-top board.
  tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, top, nullptr,
                          Instance(), nullptr);
  return tip;
}

}  // namespace

PeerWindow::~PeerWindow() {
  if (hwnd_) {
    ::RemovePropW(hwnd_, kPeerProperty);
    ::DestroyWindow(hwnd_);
  }
}

void PeerWindow::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  ::SetPropW(hwnd, kPeerProperty, this);
}

PeerWindow* PeerOf(HWND hwnd) {
  return static_cast<PeerWindow*>(::GetPropW(hwnd, kPeerProperty));
}

HWND HwndOf(const TControl* control) {
  if (!control) return nullptr;
  auto* peer = dynamic_cast<PeerWindow*>(control->Peer());
  return peer ? peer->Hwnd() : nullptr;
}

UINT DpiOf(HWND hwnd) {
  const HWND root = ::GetAncestor(hwnd, GA_ROOT);
  if (const PeerWindow* form = PeerOf(root))
    if (const UINT dpi = form->Dpi()) return dpi;
  return DpiOfWindow(root ? root : hwnd);
}

COLORREF ColorRefOf(TColor color) {
  if (color == clNone || color == clDefault) color = clBtnFace;
  if (IsSystemColor(color)) return ::GetSysColor(color & 0xFF);
  // Both keep red in the low byte.
  return static_cast<COLORREF>(color & 0xFFFFFF);
}

HBRUSH BrushOf(TColor color) {
  static std::map<COLORREF, HBRUSH> brushes;
  const COLORREF rgb = ColorRefOf(color);
  HBRUSH& brush = brushes[rgb];
  if (!brush) brush = ::CreateSolidBrush(rgb);
  return brush;
}

HFONT FontOf(const TFont& font, UINT dpi) {
  static std::map<std::tuple<std::string, int, bool>, HFONT> fonts;
  const int height = Scaled(font.Height, dpi);
  HFONT& made = fonts[{font.Name, height, font.Bold}];
  if (!made) {
    LOGFONTW spec{};
    // A negative height asks for the character height, as the design gives it.
    spec.lfHeight = -height;
    spec.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
    spec.lfCharSet = SHIFTJIS_CHARSET;
    spec.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = Wide(font.Name).substr(0, LF_FACESIZE - 1);
    face.copy(spec.lfFaceName, face.size());
    made = ::CreateFontIndirectW(&spec);
  }
  return made;
}

TColor ShownColorOf(const TControl& control) {
  const TControl* shown = &control;
  while (shown->ParentColor() && shown->Parent()) shown = shown->Parent();
  return shown->Color();
}

bool HandleChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND:
      if (lParam == 0) return false;
      if (PeerWindow* child = PeerOf(reinterpret_cast<HWND>(lParam))) {
        child->Command(HIWORD(wParam));
        result = 0;
        return true;
      }
      return false;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      if (PeerWindow* child = PeerOf(reinterpret_cast<HWND>(lParam))) {
        if (HBRUSH brush = child->Colors(reinterpret_cast<HDC>(wParam))) {
          result = reinterpret_cast<LRESULT>(brush);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

bool HandleMouse(TControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result) {
  // Where the pointer is, in the control's client coordinates (outside it after a capture).
  const bool mouse = message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
  const UINT dpi = mouse ? DpiOf(hwnd) : kDesignDpi;
  const int x = Unscaled(static_cast<short>(LOWORD(lParam)), dpi);
  const int y = Unscaled(static_cast<short>(HIWORD(lParam)), dpi);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (HoldsMouse(control)) ::SetCapture(hwnd);
      control.MouseDown(ButtonOf(message), x, y);
      return false;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // Let go before the handler runs: a message box or the dialog that it opens takes the
      // mouse next.
      if (HoldsMouse(control) && ::GetCapture() == hwnd &&
          !(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)))
        ::ReleaseCapture();
      control.MouseUp(ButtonOf(message), x, y);
      return false;
    case WM_LBUTTONDBLCLK:
      // The second press of a double-click: the double-click, then the press itself.
      if (HoldsMouse(control)) ::SetCapture(hwnd);
      control.DblClick();
      control.MouseDown(TMouseButton::mbLeft, x, y);
      return false;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) != hwnd || LOWORD(lParam) != HTCLIENT ||
          control.Cursor() != TCursor::crHandPoint)
        return false;
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      result = TRUE;
      return true;
    default:
      return false;
  }
}

void SetHint(HWND hwnd, const std::string& hint) {
  const HWND tip = TooltipFor(hwnd);
  if (!tip) return;
  std::wstring text = Wide(hint);
  // The control's own children (a panel's labels) show its hint too.
  std::vector<HWND> tools{hwnd};
  ::EnumChildWindows(
      hwnd,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tools));
  for (HWND window : tools) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = ::GetParent(window) ? ::GetParent(window) : window;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    ::SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty()) continue;
    tool.lpszText = text.data();
    ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(Application().HintPause, 0));
  ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(Application().HintHidePause, 0));
}

}  // namespace zk::win32
