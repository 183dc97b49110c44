#include "platform/Form.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Backend.h"

namespace zk {

TForm::TForm(TComponent* owner, std::string name)
    : TControl(owner, nullptr, std::move(name), ControlKind::Form) {
  SetVisible(false);
}

TForm::~TForm() = default;

int TForm::Width() const {
  TRect f = const_cast<TForm*>(this)->FrameExtents();
  return width_ + f.Left + f.Right;
}

int TForm::Height() const {
  TRect f = const_cast<TForm*>(this)->FrameExtents();
  return height_ + f.Top + f.Bottom;
}

void TForm::SetClientWidth(int w) {
  SetClientSize(w, height_);
}

void TForm::SetClientHeight(int h) {
  SetClientSize(width_, h);
}

void TForm::SetClientSize(int w, int h) {
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  ClampToMinSize();
  Notify(Prop::Bounds);
  if (OnResize) Application().Dispatch([&] { OnResize(*this); });
}

void TForm::SetWidth(int w) {
  TRect f = FrameExtents();
  SetClientWidth(w - f.Left - f.Right);
}

void TForm::SetHeight(int h) {
  TRect f = FrameExtents();
  SetClientHeight(h - f.Top - f.Bottom);
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (left != left_ || top != top_) {
    left_ = left;
    top_ = top;
    Notify(Prop::Bounds);
  }
  if (width != Width()) SetWidth(width);
  if (height != Height()) SetHeight(height);
}

void TForm::SetBorderStyle(TBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  Notify(Prop::BorderStyle);
  ClampToMinSize();
}

void TForm::SetMinSize(int minWidth, int minHeight) {
  minWidth_ = minWidth;
  minHeight_ = minHeight;
  ClampToMinSize();
}

void TForm::ClampToMinSize() {
  // Until the frame is told the outer size is unknown, and a guessed frame (or none) would
  // hold the client to a size that the outer limit does not ask for: meanwhile a window has
  // at least a pixel, and FrameKnown holds the limit.
  int minClientW = 1, minClientH = 1;
  if (HasFrameExtents()) {
    const TRect f = FrameExtents();
    minClientW = minWidth_ - f.Left - f.Right;
    minClientH = minHeight_ - f.Top - f.Bottom;
  }
  bool changed = false;
  if (width_ < minClientW) width_ = minClientW, changed = true;
  if (height_ < minClientH) height_ = minClientH, changed = true;
  if (changed) Notify(Prop::Bounds);
}

void TForm::SetTopmost(bool topmost) {
  topmost_ = topmost;
  FormPeerOf().SetTopmost(topmost);
}

void TForm::PlaceFirstShowing() {
  if (!centerOver_ || placed_) return;
  placed_ = true;
  int left = centerOver_->Left() + (centerOver_->Width() - Width()) / 2;
  int top = centerOver_->Top() + (centerOver_->Height() - Height()) / 2;
  // Inside the desktop, which may reach left of or above the primary screen.
  const TRect desktop = CurrentBackend().Os().VirtualScreen();
  left = std::max(left, desktop.Left);
  top = std::max(top, desktop.Top);
  SetBounds(left, top, Width(), Height());
}

void TForm::Show() {
  placedBeforeFrameKnown_ = centerOver_ && !placed_;
  PlaceFirstShowing();
  bool first = !showing_;
  showing_ = true;
  SetVisible(true);
  FormPeerOf().Show();
  if (first && OnShow) Application().Dispatch([&] { OnShow(*this); });
}

void TForm::Hide() {
  showing_ = false;
  SetVisible(false);
  FormPeerOf().Hide();
}

void TForm::ShowModal() {
  placedBeforeFrameKnown_ = centerOver_ && !placed_;
  PlaceFirstShowing();
  showing_ = true;
  SetVisible(true);
  if (OnShow) Application().Dispatch([&] { OnShow(*this); });
  FormPeerOf().RunModal();
  showing_ = false;
}

void TForm::Activated() {
  if (OnActivate) Application().Dispatch([&] { OnActivate(*this); });
}

void TForm::Resized(int clientWidth, int clientHeight) {
  if (clientWidth == width_ && clientHeight == height_) return;
  width_ = clientWidth;
  height_ = clientHeight;
  if (OnResize) Application().Dispatch([&] { OnResize(*this); });
}

void TForm::Moved(int left, int top) {
  left_ = left;
  top_ = top;
}

// The smallest outer size holds from now on; the first showing's place was computed with a
// guessed frame: compute it again with the real one, once.
void TForm::FrameKnown() {
  ClampToMinSize();
  if (placedBeforeFrameKnown_) {
    placedBeforeFrameKnown_ = false;
    placed_ = false;
    PlaceFirstShowing();
  }
  if (OnFrameKnown) Application().Dispatch([&] { OnFrameKnown(*this); });
}

void TForm::CloseRequested() {
  if (OnClose) Application().Dispatch([&] { OnClose(*this); });
  Hide();
}

}  // namespace zk
