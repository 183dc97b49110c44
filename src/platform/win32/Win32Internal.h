#pragma once
// What the Win32 peers, timers and hot keys share: the window behind each control, colours,
// fonts, tooltips, and the hidden message window that receives timer and hot-key messages.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Controls.h"
#include "platform/win32/Win32Api.h"

namespace zk::win32 {

// A control's window. The parent finds it again from the HWND that a notification names.
class PeerWindow {
 public:
  virtual ~PeerWindow();
  HWND Hwnd() const { return hwnd_; }
  // A WM_COMMAND notification (BN_CLICKED, CBN_SELCHANGE, EN_CHANGE) the parent got from it.
  virtual void Command(WORD) {}
  // WM_CTLCOLOR*: sets the text colours on `dc` and gives the background brush.
  virtual HBRUSH Colors(HDC) { return nullptr; }
  // Its parent's client area changed size.
  virtual void ParentResized() {}
  // The control it shows, if it shows one.
  virtual const TControl* Control() const { return nullptr; }
  // The DPI the window is laid out for: a form's own; 0 for a control, which follows its form.
  virtual UINT Dpi() const { return 0; }
  // Its form moved to a monitor of another DPI: fonts and places follow.
  virtual void DpiChanged() {}

 protected:
  // Makes the window findable by PeerOf.
  void Attach(HWND hwnd);
  HWND hwnd_ = nullptr;
};

PeerWindow* PeerOf(HWND hwnd);
HWND HwndOf(const TControl* control);
// The DPI of the form that the window belongs to.
UINT DpiOf(HWND hwnd);

COLORREF ColorRefOf(TColor color);
// Brushes and fonts are made once per value and kept for the whole run. A font's designed
// height is scaled to `dpi`.
HBRUSH BrushOf(TColor color);
HFONT FontOf(const TFont& font, UINT dpi);
// The background a control shows: its parent's colour for ParentColor controls.
TColor ShownColorOf(const TControl& control);

// For the window procedures of forms and panels: notifications and colour requests of their
// child controls, handed to the child's peer. True when handled.
bool HandleChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// A control's own mouse buttons, cursor and double-clicks, at designed positions. True when the
// message is used up.
bool HandleMouse(TControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result);

// Shows the control's hint as a tooltip, with the application's delay and display time.
void SetHint(HWND hwnd, const std::string& hint);

// The hidden window of the backend that takes WM_TIMER and WM_HOTKEY.
HWND MessageWindow();
using MessageHandler = std::function<void(WPARAM)>;
void SetTimerHandler(MessageHandler handler);
void SetHotKeyHandler(MessageHandler handler);

// The first form's window: it owns the taskbar button, and every later form is owned by it.
HWND MainFormWindow();
void SetMainFormWindow(HWND hwnd);

// Windows ends the session: runs the program's shutdown and ends the process, if the program
// gave a shutdown (Win32Backend::SetSessionEndHandler); returns otherwise.
void EndSession();

HINSTANCE Instance();

}  // namespace zk::win32
