/*
 * Each control stores its properties and reports every change to its backend peer by a Prop tag;
 * backend input calls run the user's handlers through Application().Dispatch. Labels and the
 * controls they name point at each other, and check boxes and combo boxes keep their own state on
 * top.
 */
#include "platform/Controls.h"

#include "platform/Application.h"
#include "platform/Backend.h"

namespace zk {

TControl::TControl(TComponent* owner, TControl* parent, std::string name, ControlKind kind)
    : TComponent(owner, std::move(name)), kind_(kind), parent_(parent) {
  peer_ = CurrentBackend().CreatePeer(*this);
}

TControl::~TControl() {
  // Children go before the peer whose window holds theirs.
  DestroyComponents();
  peer_.reset();
}

void TControl::Notify(Prop what) {
  if (peer_) peer_->Changed(what);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // An unchanged rectangle tells the peer nothing.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Notify(Prop::Bounds);
}

void TControl::SetFont(const TFont& f) {
  font_ = f;
  Notify(Prop::Font);
}

void TControl::Update() {
  if (peer_) peer_->Repaint();
}

void TControl::MouseDown(TMouseButton button, int x, int y) {
  if (OnMouseDown) Application().Dispatch([&] { OnMouseDown(*this, button, x, y); });
}

void TControl::MouseUp(TMouseButton button, int x, int y) {
  if (OnMouseUp) Application().Dispatch([&] { OnMouseUp(*this, button, x, y); });
}

void TControl::DblClick() {
  if (OnDblClick) Application().Dispatch([&] { OnDblClick(*this); });
}

void TControl::Click() {
  if (OnClick) Application().Dispatch([&] { OnClick(*this); });
}

void TLabel::SetFocusControl(TControl* control) {
  if (control == focusControl_) return;
  // Unlinks the old target first so that only one label names it; each side and the label are
  // told.
  if (focusControl_) {
    focusControl_->labelledBy_ = nullptr;
    focusControl_->Notify(Prop::Accessibility);
  }
  focusControl_ = control;
  if (control) {
    control->labelledBy_ = this;
    control->Notify(Prop::Accessibility);
  }
  Notify(Prop::Accessibility);
}

void TCheckBox::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  Notify(Prop::Checked);
  // Calls the base Click, which only runs OnClick; the override would toggle the state again.
  TControl::Click();
}

std::string FirstLine(const std::string& text) {
  // Without CR or LF, find_first_of gives npos and the whole text is kept.
  return text.substr(0, text.find_first_of("\r\n"));
}

void TEdit::UserEdited(const std::string& v) {
  text_ = FirstLine(v);
  // Only a cut text differs from what the peer shows, so only then is it told.
  if (text_.size() != v.size()) Notify(Prop::Text);
}

void TComboBox::ClearItems() {
  items_.clear();
  itemIndex_ = -1;
  Notify(Prop::Items);
}

void TComboBox::AddItem(const std::string& text) {
  items_.push_back(text);
  Notify(Prop::Items);
}

void TComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  Set(itemIndex_, index, Prop::ItemIndex);
}

std::string TComboBox::Text() const {
  return itemIndex_ >= 0 ? items_[itemIndex_] : std::string();
}

void TComboBox::UserSelect(int index) {
  SetItemIndex(index);
  // Runs OnChange even when the pick leaves the index unchanged.
  if (OnChange) Application().Dispatch([&] { OnChange(*this); });
}

}  // namespace zk
