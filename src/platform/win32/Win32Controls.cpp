#include "platform/win32/Win32Controls.h"

#include <algorithm>

#include "platform/Form.h"
#include "platform/win32/Win32Accessible.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Text.h"

namespace zk::win32 {
namespace {

constexpr wchar_t kPanelClass[] = L"ZelkitPanel";

// Child window identifiers start above the dialog's IDOK and IDCANCEL.
WORD NextChildId() {
  static WORD next = 1000;
  return next++;
}

class ControlWindow : public ControlPeer, public PeerWindow {
 public:
  explicit ControlWindow(TControl& control) : control_(control) {}
  // The subclass reads this peer, and the window is destroyed after this part of the peer is
  // gone (~PeerWindow), with messages of its own: the subclass goes first.
  ~ControlWindow() override {
    if (hwnd_) ::RemoveWindowSubclass(hwnd_, &ControlWindow::SubclassProc, 0);
  }

  void Changed(Prop what) override {
    // While the control is still being made, only what every control has is shown: the rest
    // of it does not exist yet, and comes with its first change.
    if (creating_ && what != Prop::Font && what != Prop::Enabled && what != Prop::Hint &&
        what != Prop::TabStop && what != Prop::Visible)
      return;
    switch (what) {
      case Prop::Bounds:
      case Prop::Anchors:
        ApplyBounds();
        break;
      case Prop::Visible:
        ::ShowWindow(hwnd_, control_.Visible() ? SW_SHOWNA : SW_HIDE);
        break;
      case Prop::Enabled:
        ::EnableWindow(hwnd_, control_.Enabled());
        break;
      case Prop::Caption:
        // An edit box shows its Text, not a caption.
        if (control_.Kind() == ControlKind::Edit) break;
        ::SetWindowTextW(hwnd_, Wide(control_.Caption()).c_str());
        ChangedSpecific(what);
        break;
      case Prop::Font:
        ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
        if (!creating_) ApplyBounds();
        break;
      case Prop::Hint:
        SetHint(hwnd_, control_.Hint());
        break;
      case Prop::TabStop: {
        const LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
        ::SetWindowLongPtrW(hwnd_, GWL_STYLE,
                            control_.TabStop() ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
        break;
      }
      case Prop::Color:
        ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
      case Prop::Accessibility:
        // A screen reader reads the values when it asks (WM_GETOBJECT); one that listens
        // hears that they changed.
        NotifyDescriptionChanged(hwnd_);
        break;
      default:
        ChangedSpecific(what);
        break;
    }
  }
  // Paints what waits to be painted now, the control's children included.
  void Repaint() override {
    ::RedrawWindow(hwnd_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

  HBRUSH Colors(HDC dc) override {
    const TColor background = ShownColorOf(control_);
    ::SetTextColor(dc, ColorRefOf(control_.Font().Color));
    ::SetBkColor(dc, ColorRefOf(background));
    return BrushOf(background);
  }
  void ParentResized() override {
    if (control_.AnchorRight()) ApplyBounds();
  }
  const TControl* Control() const override { return &control_; }
  void DpiChanged() override {
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    ApplyBounds();
    ::InvalidateRect(hwnd_, nullptr, TRUE);
  }

 protected:
  // Makes the window inside the parent's and shows every property.
  void Create(const wchar_t* windowClass, DWORD style, DWORD exStyle = 0) {
    const HWND window = ::CreateWindowExW(
        exStyle, windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
        HwndOf(control_.Parent()), reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextChildId())),
        Instance(), nullptr);
    Attach(window);
    if (windowClass != kPanelClass)
      ::SetWindowSubclass(window, &ControlWindow::SubclassProc, 0,
                          reinterpret_cast<DWORD_PTR>(this));
    for (Prop p : {Prop::Font, Prop::Enabled, Prop::Hint, Prop::TabStop, Prop::Visible}) Changed(p);
    creating_ = false;
  }
  virtual void ChangedSpecific(Prop) {}
  // The size the window is shown with: the designed one, scaled to the form's DPI, unless the
  // kind says otherwise.
  virtual SIZE ShownSize(SIZE scaled) { return scaled; }
  UINT FormDpi() const { return DpiOf(hwnd_); }
  HFONT Font() const { return FontOf(control_.Font(), FormDpi()); }

  // Each edge is scaled, so that controls that meet as designed still meet.
  void ApplyBounds() {
    const UINT dpi = FormDpi();
    int left = Scaled(control_.Left(), dpi);
    int right = Scaled(control_.Left() + control_.Width(), dpi);
    const HWND parent = ::GetParent(hwnd_);
    if (control_.AnchorRight() && parent) {
      // Keeps the designed distance to the parent's right edge.
      if (rightMargin_ < 0) rightMargin_ = DesignParentWidth() - control_.Left() - control_.Width();
      RECT client;
      ::GetClientRect(parent, &client);
      right = client.right - Scaled(rightMargin_, dpi);
      left = right - Scaled(control_.Width(), dpi);
    }
    const int top = Scaled(control_.Top(), dpi);
    const SIZE size =
        ShownSize({right - left, Scaled(control_.Top() + control_.Height(), dpi) - top});
    ::MoveWindow(hwnd_, left, top, size.cx, size.cy, TRUE);
    // Windows stacks a new child below its older siblings. A control that follows the right
    // edge slides over the others when the window narrows, and must stay in front of them to
    // get its clicks, as the design stacks it; the others keep the creation order, which is
    // also the order of the Tab key.
    if (control_.AnchorRight())
      ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  int DesignParentWidth() const {
    const TControl* parent = control_.Parent();
    if (auto* form = dynamic_cast<const TForm*>(parent)) return form->ClientWidth();
    return parent ? parent->Width() : 0;
  }
  SIZE TextSize(const std::string& text) {
    SIZE size{0, 0};
    const std::wstring wide = Wide(text);
    if (HDC dc = ::GetDC(hwnd_)) {
      const HGDIOBJ old = ::SelectObject(dc, Font());
      ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
      ::SelectObject(dc, old);
      ::ReleaseDC(hwnd_, dc);
    }
    return size;
  }

  TControl& control_;
  // The peer is made inside the control's constructor, before the parts of its kind exist.
  bool creating_ = true;

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
    auto* peer = reinterpret_cast<ControlWindow*>(self);
    LRESULT result = 0;
    if (message == WM_NCDESTROY)
      ::RemoveWindowSubclass(hwnd, &ControlWindow::SubclassProc, 0);
    else if (HandleMouse(peer->control_, hwnd, message, wParam, lParam, result))
      return result;
    else if (message == WM_GETOBJECT && AnswerAccessibleObject(hwnd, wParam, lParam, result))
      return result;
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
  }
  int rightMargin_ = -1;
};

// A group box that paints its own colour over the whole panel, an etched frame, and its
// caption in the frame's top edge. (A BS_GROUPBOX button cannot have a background of its own.)
class PanelWindow : public ControlWindow {
 public:
  explicit PanelWindow(TControl& control) : ControlWindow(control) {
    RegisterClassOnce();
    Create(kPanelClass, WS_CLIPCHILDREN);
  }
  void ChangedSpecific(Prop what) override {
    if (what == Prop::Caption) ::InvalidateRect(hwnd_, nullptr, TRUE);
  }

 private:
  static void RegisterClassOnce() {
    static const bool registered = [] {
      WNDCLASSEXW c{};
      c.cbSize = sizeof c;
      c.style = CS_DBLCLKS;
      c.lpfnWndProc = &PanelWindow::WindowProc;
      c.hInstance = Instance();
      c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      c.lpszClassName = kPanelClass;
      return ::RegisterClassExW(&c) != 0;
    }();
    (void)registered;
  }
  void Paint(HDC dc) {
    RECT area;
    ::GetClientRect(hwnd_, &area);
    const TColor color = control_.Color();
    ::FillRect(dc, &area, BrushOf(color));
    const HGDIOBJ old = ::SelectObject(dc, Font());
    TEXTMETRICW metrics;
    ::GetTextMetricsW(dc, &metrics);
    RECT frame = area;
    frame.top = metrics.tmHeight / 2;
    ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const std::wstring caption = Wide(control_.Caption());
    if (!caption.empty()) {
      SIZE text;
      ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
      const UINT dpi = FormDpi();
      RECT box{Scaled(7, dpi), 0, Scaled(7, dpi) + text.cx + Scaled(2, dpi), metrics.tmHeight};
      ::FillRect(dc, &box, BrushOf(color));
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, ColorRefOf(control_.Font().Color));
      ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &box,
                  DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(dc, old);
  }
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = dynamic_cast<PanelWindow*>(PeerOf(hwnd));
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    if (HandleChildMessage(message, wParam, lParam, result)) return result;
    if (HandleMouse(self->control_, hwnd, message, wParam, lParam, result)) return result;
    if (message == WM_GETOBJECT && AnswerAccessibleObject(hwnd, wParam, lParam, result))
      return result;
    switch (message) {
      case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills everything
      case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(hwnd, &paint);
        self->Paint(dc);
        ::EndPaint(hwnd, &paint);
        return 0;
      }
      default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
};

// SS_NOTIFY: the label takes its own presses and double-clicks, as the design wants; without
// it a STATIC is transparent to the mouse and the window background would get them.
class LabelWindow : public ControlWindow {
 public:
  explicit LabelWindow(TControl& control) : ControlWindow(control) {
    Create(L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY);
  }
  void ChangedSpecific(Prop what) override {
    if (what == Prop::Caption) ApplyBounds();
  }
  // Where the face that stands in for the designed one is wider, the label grows rather than
  // cut its text off.
  SIZE ShownSize(SIZE scaled) override {
    const SIZE text = TextSize(control_.Caption());
    return {std::max(scaled.cx, text.cx), std::max(scaled.cy, text.cy)};
  }
};

class ButtonWindow : public ControlWindow {
 public:
  explicit ButtonWindow(TControl& control) : ControlWindow(control) {
    Create(L"BUTTON", BS_PUSHBUTTON);
  }
  void Command(WORD code) override {
    if (code == BN_CLICKED && !creating_) control_.Click();
  }
};

class CheckBoxWindow : public ControlWindow {
 public:
  explicit CheckBoxWindow(TControl& control) : ControlWindow(control) {
    Create(L"BUTTON", BS_CHECKBOX);
  }
  void ChangedSpecific(Prop what) override {
    if (what == Prop::Checked)
      ::SendMessageW(hwnd_, BM_SETCHECK, Box().Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // The box changes its state through the control, which runs its click handler.
  void Command(WORD code) override {
    if (code == BN_CLICKED && !creating_) Box().SetChecked(!Box().Checked());
  }

 private:
  TCheckBox& Box() { return static_cast<TCheckBox&>(control_); }
};

// A drop-down list without an edit field. Without the common controls' version 6 the list's
// visible rows are the window's height below the selection field.
class ComboBoxWindow : public ControlWindow {
 public:
  explicit ComboBoxWindow(TControl& control) : ControlWindow(control) {
    Create(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL);
  }
  void ChangedSpecific(Prop what) override {
    switch (what) {
      case Prop::Items:
        ::SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : Combo().Items())
          ::SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
        ::SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(Combo().ItemIndex()), 0);
        break;
      case Prop::ItemIndex:
        ::SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(Combo().ItemIndex()), 0);
        break;
      case Prop::DropDown:
        ::SendMessageW(hwnd_, CB_SETMINVISIBLE, static_cast<WPARAM>(Combo().DropDownCount()), 0);
        if (Combo().DroppedWidth() > 0)
          ::SendMessageW(hwnd_, CB_SETDROPPEDWIDTH,
                         static_cast<WPARAM>(Scaled(Combo().DroppedWidth(), FormDpi())), 0);
        ApplyBounds();
        break;
      default:
        break;
    }
  }
  SIZE ShownSize(SIZE scaled) override {
    const UINT dpi = FormDpi();
    const LRESULT row = ::SendMessageW(hwnd_, CB_GETITEMHEIGHT, 0, 0);
    const int rows = std::max(1, Combo().DropDownCount());
    ::SendMessageW(hwnd_, CB_SETMINVISIBLE, static_cast<WPARAM>(rows), 0);
    return {scaled.cx,
            scaled.cy + rows * static_cast<int>(row > 0 ? row : Scaled(16, dpi)) + Scaled(2, dpi)};
  }
  // The open list's width is scaled too.
  void DpiChanged() override {
    ControlWindow::DpiChanged();
    ChangedSpecific(Prop::DropDown);
  }
  // The list keeps the system's own colours.
  HBRUSH Colors(HDC) override { return nullptr; }
  void Command(WORD code) override {
    if (code == CBN_SELCHANGE && !creating_)
      Combo().UserSelect(static_cast<int>(::SendMessageW(hwnd_, CB_GETCURSEL, 0, 0)));
  }

 private:
  TComboBox& Combo() { return static_cast<TComboBox&>(control_); }
};

class EditWindow : public ControlWindow {
 public:
  explicit EditWindow(TControl& control) : ControlWindow(control) {
    Create(L"EDIT", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE);
  }
  void ChangedSpecific(Prop what) override {
    if (what != Prop::Text) return;
    settingText_ = true;
    ::SetWindowTextW(hwnd_, Wide(Edit().Text()).c_str());
    settingText_ = false;
  }
  // Only the user's edits: the program's own SetText already holds the text.
  void Command(WORD code) override {
    if (code != EN_CHANGE || settingText_ || creating_) return;
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
    Edit().UserEdited(Utf8(text));
  }
  // An edit box is white whatever its parent's colour.
  HBRUSH Colors(HDC) override { return nullptr; }

 private:
  TEdit& Edit() { return static_cast<TEdit&>(control_); }
  bool settingText_ = false;
};

}  // namespace

std::unique_ptr<ControlPeer> CreateControlPeer(TControl& control) {
  switch (control.Kind()) {
    case ControlKind::GroupBox:
      return std::make_unique<PanelWindow>(control);
    case ControlKind::Label:
      return std::make_unique<LabelWindow>(control);
    case ControlKind::Button:
      return std::make_unique<ButtonWindow>(control);
    case ControlKind::CheckBox:
      return std::make_unique<CheckBoxWindow>(control);
    case ControlKind::ComboBox:
      return std::make_unique<ComboBoxWindow>(control);
    case ControlKind::Edit:
      return std::make_unique<EditWindow>(control);
    case ControlKind::Form:
      break;
  }
  return nullptr;
}

}  // namespace zk::win32
