#pragma once
// Top-level windows. Left and Top are the outer corner; the client size is what the program
// lays out in; the frame around it is the window manager's (or the headless model's).
#include <functional>
#include <string>

#include "platform/Controls.h"
#include "platform/OsServices.h"

namespace zk {

enum class TBorderStyle { bsSizeable, bsNone, bsDialog };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

class FormPeer : public ControlPeer {
 public:
  // Thickness of the frame on each side (Right and Bottom hold the right and bottom widths).
  virtual TRect FrameExtents() = 0;
  // Whether FrameExtents is the frame the window manager drew around this window; false while
  // it is a guess, before the window manager has framed the window for the first time.
  virtual bool HasFrameExtents() { return true; }
  // The sizeable frame as the system's metrics give it: Left the frame thickness F, Top the
  // caption bar plus F. A backend without such metrics gives its real frame.
  virtual TRect FrameMetrics() { return FrameExtents(); }
  virtual void SetTopmost(bool topmost) = 0;
  // A press of the left button on the window's background at (clientX, clientY) asks for the
  // window manager's own move, as a drag of the caption bar starts it. Where a move begun at
  // the press would take the next click (X11), it begins once the pointer has gone the
  // platform's drag distance with the button held: a click or a double-click never enters it.
  virtual void StartSystemMove(int clientX, int clientY) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Shows the form modally; returns when it has been hidden again.
  virtual void RunModal() = 0;
  // Position and client size the window has when restored (it may be minimised now).
  virtual TRect RestoredGeometry() = 0;
  // The window's real outer corner and client size as the window system has it now.
  virtual TRect CurrentGeometry() = 0;
};

class TForm : public TControl {
 public:
  TForm(TComponent* owner, std::string name);
  ~TForm() override;

  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  void SetClientWidth(int w);
  void SetClientHeight(int h);
  void SetClientSize(int w, int h);
  // Outer size: the client size plus the frame.
  int Width() const override;
  int Height() const override;
  void SetWidth(int w);
  void SetHeight(int h);
  // Keeps the client size as it is; the outer corner moves to (left, top).
  void SetBounds(int left, int top, int width, int height) override;

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  // Without caption-bar buttons (false), or with only a close box (true).
  bool CloseBox() const { return closeBox_; }
  void SetCloseBox(bool v) { Set(closeBox_, v, Prop::BorderStyle); }
  TWindowState WindowState() const { return windowState_; }
  void SetWindowState(TWindowState s) { Set(windowState_, s, Prop::WindowState); }
  // Smallest outer size that any resize, by the user or the program, leaves. Until the
  // window manager has told the frame, the outer size is not known: the client keeps the size
  // the program gave it, and the smallest outer size holds from the moment the frame is told.
  void SetMinSize(int minWidth, int minHeight);
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }

  bool Topmost() const { return topmost_; }
  void SetTopmost(bool topmost);
  void StartSystemMove(int clientX, int clientY) { FormPeerOf().StartSystemMove(clientX, clientY); }
  TRect FrameExtents() { return FormPeerOf().FrameExtents(); }
  bool HasFrameExtents() { return FormPeerOf().HasFrameExtents(); }
  TRect FrameMetrics() { return FormPeerOf().FrameMetrics(); }
  TRect RestoredGeometry() { return FormPeerOf().RestoredGeometry(); }

  // The first showing centres the window over `form` (outer sizes, halves cut toward zero),
  // then moves it right and down as far as needed to bring its top-left corner into the
  // desktop (all screens together); every later showing keeps the place where it was last.
  void SetCenterOnFirstShow(TForm* form) { centerOver_ = form; }

  // Show and ShowModal run OnShow each time the form goes from hidden to shown.
  void Show();
  void Hide();
  void ShowModal();
  bool Showing() const { return showing_; }
  void Close() { Hide(); }

  std::function<void(TForm& sender)> OnShow;
  std::function<void(TForm& sender)> OnActivate;
  std::function<void(TForm& sender)> OnResize;
  std::function<void(TForm& sender)> OnClose;  // the user closed it by the frame's close box
  // The window manager told the frame for the first time; it may do so only once the window
  // is shown, so a place computed from the outer size before then can be computed again.
  std::function<void(TForm& sender)> OnFrameKnown;

  // Backend calls.
  void Activated();
  void Resized(int clientWidth, int clientHeight);
  void Moved(int left, int top);
  void CloseRequested();
  void FrameKnown();

 protected:
  FormPeer& FormPeerOf() const { return *static_cast<FormPeer*>(Peer()); }

 private:
  void ClampToMinSize();
  void PlaceFirstShowing();
  TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
  bool closeBox_ = false;
  TWindowState windowState_ = TWindowState::wsNormal;
  int minWidth_ = 0, minHeight_ = 0;
  bool topmost_ = false;
  bool showing_ = false;
  TForm* centerOver_ = nullptr;
  bool placed_ = false;
  bool placedBeforeFrameKnown_ = false;
};

}  // namespace zk
