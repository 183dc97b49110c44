// Window behaviours of the main window: compact mode, moving, size limits, its two buttons.
#include "ui/Unit1.h"

namespace zk {

// Double-click toggles a borderless compact mode that keeps the client area where it was on the
// screen. Entering stores the client size and the frame's left and top offsets, drops the border
// and shifts the window by those offsets. Leaving subtracts the same stored offsets and gives back
// the stored client size.
void TForm1::FormDblClick() {
  compact = !compact;
  if (compact) {
    compactClientWidth = ClientWidth();
    compactClientHeight = ClientHeight();
    const TRect frame = FrameMetrics();
    frameOffsetF = frame.Left;
    topOffsetD = frame.Top;
    SetBorderStyle(TBorderStyle::bsNone);
    SetWidth(compactClientWidth);
    SetHeight(compactClientHeight);
    SetTop(Top() + topOffsetD);
    SetLeft(Left() + frameOffsetF);
  } else {
    SetBorderStyle(TBorderStyle::bsSizeable);
    SetTop(Top() - topOffsetD);
    SetLeft(Left() - frameOffsetF);
    SetClientWidth(compactClientWidth);
    SetClientHeight(compactClientHeight);
  }
}

void TForm1::FormMouseDown(TMouseButton Button, int X, int Y) {
  if (Button == TMouseButton::mbLeft) StartSystemMove(X, Y);
}

void TForm1::FormResize() {
  SetMinSize(80, 50);
}

void TForm1::btn_CloseClick() {
  Close();
  // The terminate callback runs only when one is set, after Close returns.
  if (OnTerminate) OnTerminate();
}

void TForm1::btn_MinimizeClick() {
  SetWindowState(TWindowState::wsMinimized);
}

}  // namespace zk
