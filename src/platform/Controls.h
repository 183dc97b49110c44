#pragma once
// Visual controls. Each holds its properties; the backend's peer shows them. Setting a
// property tells the peer what changed; Update() paints pending changes at once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Component.h"

namespace zk {

enum class ControlKind { Form, GroupBox, Label, Button, CheckBox, ComboBox, Edit };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TCursor { crDefault, crHandPoint };

// What a peer must show anew.
enum class Prop {
  Bounds,
  Visible,
  Enabled,
  Caption,
  Color,
  Font,
  Hint,
  Cursor,
  TabStop,
  Anchors,
  Items,
  ItemIndex,
  Checked,
  Text,
  DropDown,
  BorderStyle,
  WindowState,
  Accessibility
};

struct TFont {
  std::string Name = "Meiryo UI";
  int Height = 16;  // character height in pixels at 96 dots per inch
  bool Bold = false;
  TColor Color = clWindowText;
};

class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual void Changed(Prop what) = 0;
  virtual void Repaint() = 0;
};

class TControl : public TComponent {
 public:
  TControl(TComponent* owner, TControl* parent, std::string name, ControlKind kind);
  ~TControl() override;

  ControlKind Kind() const { return kind_; }
  TControl* Parent() const { return parent_; }
  ControlPeer* Peer() const { return peer_.get(); }

  int Left() const { return left_; }
  int Top() const { return top_; }
  virtual int Width() const { return width_; }
  virtual int Height() const { return height_; }
  virtual void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top_, Width(), Height()); }
  void SetTop(int v) { SetBounds(left_, v, Width(), Height()); }

  bool Visible() const { return visible_; }
  void SetVisible(bool v) { Set(visible_, v, Prop::Visible); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { Set(enabled_, v, Prop::Enabled); }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v) { Set(caption_, v, Prop::Caption); }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& v) { Set(hint_, v, Prop::Hint); }
  // The control's own background; ParentColor controls (labels) show their parent's colour.
  TColor Color() const { return color_; }
  void SetColor(TColor v) { Set(color_, v, Prop::Color); }
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v) { Set(parentColor_, v, Prop::Color); }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& f);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor v) { Set(cursor_, v, Prop::Cursor); }
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v) { Set(tabStop_, v, Prop::TabStop); }
  // Keeps the distance to the parent's right edge instead of the left one.
  bool AnchorRight() const { return anchorRight_; }
  void SetAnchorRight(bool v) { Set(anchorRight_, v, Prop::Anchors); }
  // What assistive technology (a screen reader) is told about the control; nothing of it is
  // drawn. An empty name leaves the control's own text as its name (a group box's caption).
  const std::string& AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(const std::string& v) { Set(accessibleName_, v, Prop::Accessibility); }
  const std::string& AccessibleDescription() const { return accessibleDescription_; }
  void SetAccessibleDescription(const std::string& v) {
    Set(accessibleDescription_, v, Prop::Accessibility);
  }
  // The label that names the control (TLabel::SetFocusControl), or nullptr.
  const TControl* LabelledBy() const { return labelledBy_; }

  // Paints whatever is waiting to be painted now, not when the event loop falls idle.
  void Update();

  std::function<void(TControl& sender, TMouseButton button, int x, int y)> OnMouseDown;
  std::function<void(TControl& sender, TMouseButton button, int x, int y)> OnMouseUp;
  std::function<void(TControl& sender)> OnDblClick;
  std::function<void(TControl& sender)> OnClick;

  // Called by the backend for the user's input; each runs its handler under the error report.
  void MouseDown(TMouseButton button, int x, int y);
  void MouseUp(TMouseButton button, int x, int y);
  void DblClick();
  virtual void Click();

 protected:
  template <class T>
  void Set(T& field, const T& value, Prop what) {
    if (field == value) return;
    field = value;
    Notify(what);
  }
  void Notify(Prop what);
  // Where a moved or resized control keeps its position: the peer lays it out afresh.
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

 private:
  ControlKind kind_;
  TControl* parent_;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  std::string hint_;
  TColor color_ = clBtnFace;
  bool parentColor_ = false;
  TFont font_;
  TCursor cursor_ = TCursor::crDefault;
  bool tabStop_ = false;
  bool anchorRight_ = false;
  std::string accessibleName_, accessibleDescription_;
  const TControl* labelledBy_ = nullptr;
  std::unique_ptr<ControlPeer> peer_;
  friend class TLabel;
};

class TGroupBox : public TControl {
 public:
  TGroupBox(TComponent* owner, TControl* parent, std::string name)
      : TControl(owner, parent, std::move(name), ControlKind::GroupBox) {}
};

class TLabel : public TControl {
 public:
  TLabel(TComponent* owner, TControl* parent, std::string name)
      : TControl(owner, parent, std::move(name), ControlKind::Label) {
    SetParentColor(true);
  }
  // The control that this label names for assistive technology (both live as long as their
  // form); what is drawn stays the same.
  TControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TControl* control);

 private:
  TControl* focusControl_ = nullptr;
};

class TButton : public TControl {
 public:
  TButton(TComponent* owner, TControl* parent, std::string name)
      : TControl(owner, parent, std::move(name), ControlKind::Button) {
    SetTabStop(true);
  }
};

// Runs OnClick whenever its state changes, by the user or by the program.
class TCheckBox : public TControl {
 public:
  TCheckBox(TComponent* owner, TControl* parent, std::string name)
      : TControl(owner, parent, std::move(name), ControlKind::CheckBox) {
    SetTabStop(true);
  }
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  void Click() override { SetChecked(!checked_); }

 private:
  bool checked_ = false;
};

// A pure selection list. OnChange runs only when the user picks an entry.
class TComboBox : public TControl {
 public:
  TComboBox(TComponent* owner, TControl* parent, std::string name)
      : TControl(owner, parent, std::move(name), ControlKind::ComboBox) {
    SetTabStop(true);
    // The peer was made before these members existed: it learns the row count now.
    Notify(Prop::DropDown);
  }
  const std::vector<std::string>& Items() const { return items_; }
  void ClearItems();
  void AddItem(const std::string& text);
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);  // -1 (or any index outside the list) selects nothing
  std::string Text() const;      // the selected entry's text, empty without selection
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int rows) { Set(dropDownCount_, rows, Prop::DropDown); }
  int DroppedWidth() const { return droppedWidth_; }
  void SetDroppedWidth(int px) { Set(droppedWidth_, px, Prop::DropDown); }
  // The user picked entry `index`.
  void UserSelect(int index);
  std::function<void(TControl& sender)> OnChange;

 private:
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  int dropDownCount_ = 8;
  int droppedWidth_ = 0;
};

// The text up to its first CR or LF.
std::string FirstLine(const std::string& text);

class TEdit : public TControl {
 public:
  TEdit(TComponent* owner, TControl* parent, std::string name)
      : TControl(owner, parent, std::move(name), ControlKind::Edit) {
    SetTabStop(true);
  }
  // A single-line edit holds one line: text set or pasted into it ends before its first CR
  // or LF (a line break in a name would split the settings file's line).
  const std::string& Text() const { return text_; }
  void SetText(const std::string& v) { Set(text_, FirstLine(v), Prop::Text); }
  // The user edited the text: the peer already shows it, unless it had to be cut.
  void UserEdited(const std::string& v);

 private:
  std::string text_;
};

}  // namespace zk
