#include "platform/qt/QtPeers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include "platform/Application.h"
#include "platform/Form.h"

namespace zk {
namespace {

QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

TMouseButton ToButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return TMouseButton::mbLeft;
    case Qt::RightButton:
      return TMouseButton::mbRight;
    default:
      return TMouseButton::mbMiddle;
  }
}

bool IsReportedButton(Qt::MouseButton b) {
  return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

// Mouse input of a control: presses and double-clicks are the control's own and never reach
// the window background; a release is reported when the control has a handler for it.
template <class Base>
class MouseWidget : public Base {
 public:
  MouseWidget(TControl& control, QWidget* parent) : Base(parent), control_(control) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (IsReportedButton(e->button()))
      control_.MouseDown(ToButton(e->button()), e->position().x(), e->position().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (IsReportedButton(e->button()))
      control_.MouseUp(ToButton(e->button()), e->position().x(), e->position().y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Qt sends press, release, double-click, release: the double-click stands in for the
    // second press.
    e->accept();
    control_.DblClick();
  }
  TControl& control_;
};

// A group box that paints its own colour over the whole panel, with its caption in the frame.
class GroupBoxWidget : public MouseWidget<QWidget> {
 public:
  using MouseWidget::MouseWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(control_.Color()));
    const QFontMetrics fm(font());
    const int frameTop = fm.height() / 2;
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(QRect(0, frameTop, width() - 1, height() - frameTop - 1));
    const QString caption = QString::fromStdString(control_.Caption());
    if (!caption.isEmpty()) {
      const int textWidth = fm.horizontalAdvance(caption);
      const QRect textRect(7, 0, textWidth + 2, fm.height());
      p.fillRect(textRect, ToQColor(control_.Color()));
      p.setPen(ToQColor(control_.Font().Color));
      p.drawText(textRect, Qt::AlignCenter, caption);
    }
  }
};

class LabelWidget : public MouseWidget<QLabel> {
 public:
  LabelWidget(TControl& control, QWidget* parent) : MouseWidget(control, parent) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
};

// The top-level window: its client area is the background that takes presses and
// double-clicks not taken by a control.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm& form) : QWidget(nullptr), form_(form) {
    setAttribute(Qt::WA_DeleteOnClose, false);
  }
  std::function<void()> onHidden;
  bool closingByProgram = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(form_.Color()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (IsReportedButton(e->button()))
      form_.MouseDown(ToButton(e->button()), e->position().x(), e->position().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (dragging_) move(dragWindowStart_ + (e->globalPosition().toPoint() - dragMouseStart_));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (dragging_) {
      dragging_ = false;
      releaseMouse();
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) form_.DblClick();
  }
  void resizeEvent(QResizeEvent*) override { form_.Resized(width(), height()); }
  void moveEvent(QMoveEvent*) override { form_.Moved(pos().x(), pos().y()); }
  void closeEvent(QCloseEvent* e) override {
    if (!closingByProgram) {
      e->ignore();
      form_.CloseRequested();
    }
  }
  void hideEvent(QHideEvent*) override {
    if (onHidden) onHidden();
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) form_.Activated();
    QWidget::changeEvent(e);
  }

 public:
  // Without a window manager there is no system move: follow the mouse ourselves.
  void StartOwnMove() {
    dragging_ = true;
    dragMouseStart_ = QCursor::pos();
    dragWindowStart_ = pos();
    grabMouse();
  }

 private:
  TForm& form_;
  bool dragging_ = false;
  QPoint dragMouseStart_, dragWindowStart_;
};

class QtPeer : public ControlPeer {
 public:
  QtPeer(TControl& control, QWidget* widget) : control_(control), widget_(widget) {
    widget->setObjectName(QString::fromStdString(control.Name()));
    if (control.Parent()) widget->show();
    ApplyAll();
  }
  ~QtPeer() override { delete widget_.data(); }

  QWidget* Widget() const { return widget_; }

  void Repaint() override {
    if (widget_) widget_->repaint();
  }

  void Changed(Prop what) override {
    if (!widget_) return;
    switch (what) {
      case Prop::Bounds:
      case Prop::Anchors:
        ApplyBounds();
        break;
      case Prop::Visible:
        widget_->setVisible(control_.Visible());
        break;
      case Prop::Enabled:
        widget_->setEnabled(control_.Enabled());
        break;
      case Prop::Font:
        widget_->setFont(QtFontOf(control_.Font()));
        break;
      case Prop::Hint:
        widget_->setToolTip(QString::fromStdString(control_.Hint()));
        widget_->setToolTipDuration(Application().HintHidePause);
        break;
      case Prop::Cursor:
        widget_->setCursor(control_.Cursor() == TCursor::crHandPoint ? Qt::PointingHandCursor
                                                                     : Qt::ArrowCursor);
        break;
      case Prop::TabStop:
        widget_->setFocusPolicy(control_.TabStop() ? Qt::StrongFocus : Qt::NoFocus);
        break;
      default:
        ChangedSpecific(what);
        break;
    }
  }

 protected:
  virtual void ChangedSpecific(Prop what) {
    if (what == Prop::Color) widget_->update();
  }
  void ApplyAll() {
    for (Prop p : {Prop::Bounds, Prop::Visible, Prop::Enabled, Prop::Caption, Prop::Color,
                   Prop::Font, Prop::Hint, Prop::Cursor, Prop::TabStop, Prop::Items,
                   Prop::ItemIndex, Prop::Checked, Prop::Text})
      Changed(p);
  }
  virtual void ApplyBounds() {
    int left = control_.Left();
    if (control_.AnchorRight() && widget_->parentWidget()) {
      // Keep the designed distance to the right edge of the parent.
      if (rightMargin_ < 0) rightMargin_ = DesignParentWidth() - left - control_.Width();
      left = widget_->parentWidget()->width() - rightMargin_ - control_.Width();
      if (!parentWatch_) {
        parentWatch_ = true;
        widget_->parentWidget()->installEventFilter(new ResizeFollower(this, widget_));
      }
    }
    widget_->setGeometry(left, control_.Top(), control_.Width(), control_.Height());
  }
  int DesignParentWidth() const {
    const TControl* parent = control_.Parent();
    return parent ? parent->Width() : 0;
  }

  TControl& control_;
  QPointer<QWidget> widget_;

 private:
  struct ResizeFollower : QObject {
    ResizeFollower(QtPeer* peer, QObject* parent) : QObject(parent), peer_(peer) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) peer_->ApplyBounds();
      return false;
    }
    QtPeer* peer_;
  };
  int rightMargin_ = -1;
  bool parentWatch_ = false;
};

QWidget* ParentWidget(const TControl& control) {
  return control.Parent() ? WidgetOf(*control.Parent()) : nullptr;
}

class GroupBoxPeer : public QtPeer {
 public:
  explicit GroupBoxPeer(TControl& c) : QtPeer(c, new GroupBoxWidget(c, ParentWidget(c))) {}
  void ChangedSpecific(Prop) override { widget_->update(); }
};

class LabelPeer : public QtPeer {
 public:
  explicit LabelPeer(TControl& c) : QtPeer(c, new LabelWidget(c, ParentWidget(c))) {}
  void ChangedSpecific(Prop what) override {
    auto* label = static_cast<QLabel*>(widget_.data());
    if (what == Prop::Caption) {
      label->setText(QString::fromStdString(control_.Caption()));
    } else if (what == Prop::Color) {
      // A label with a colour of its own (the dialog's swatch) paints it.
      label->setAutoFillBackground(!control_.ParentColor());
      label->setAttribute(Qt::WA_TranslucentBackground, control_.ParentColor());
      QPalette pal = label->palette();
      pal.setColor(QPalette::Window, ToQColor(control_.Color()));
      label->setPalette(pal);
    }
  }
};

class ButtonPeer : public QtPeer {
 public:
  explicit ButtonPeer(TControl& c) : QtPeer(c, new QPushButton(ParentWidget(c))) {
    auto* b = static_cast<QPushButton*>(widget_.data());
    b->setAutoDefault(false);
    b->setDefault(false);
    QObject::connect(b, &QPushButton::clicked, [&c] { c.Click(); });
  }
  void ChangedSpecific(Prop what) override {
    if (what == Prop::Caption)
      static_cast<QPushButton*>(widget_.data())
          ->setText(QString::fromStdString(control_.Caption()));
  }
};

class CheckBoxPeer : public QtPeer {
 public:
  explicit CheckBoxPeer(TControl& c) : QtPeer(c, new QCheckBox(ParentWidget(c))) {
    auto* box = static_cast<QCheckBox*>(widget_.data());
    QObject::connect(box, &QCheckBox::clicked,
                     [&c](bool checked) { static_cast<TCheckBox&>(c).SetChecked(checked); });
  }
  void ChangedSpecific(Prop what) override {
    auto* box = static_cast<QCheckBox*>(widget_.data());
    if (what == Prop::Caption) box->setText(QString::fromStdString(control_.Caption()));
    if (what == Prop::Checked) box->setChecked(static_cast<TCheckBox&>(control_).Checked());
  }
};

class ComboBoxPeer : public QtPeer {
 public:
  explicit ComboBoxPeer(TControl& c) : QtPeer(c, new QComboBox(ParentWidget(c))) {
    auto* box = static_cast<QComboBox*>(widget_.data());
    box->setEditable(false);
    QObject::connect(box, &QComboBox::activated,
                     [&c](int index) { static_cast<TComboBox&>(c).UserSelect(index); });
  }
  void ChangedSpecific(Prop what) override {
    auto* box = static_cast<QComboBox*>(widget_.data());
    auto& combo = static_cast<TComboBox&>(control_);
    QSignalBlocker block(box);
    if (what == Prop::Items) {
      box->clear();
      for (const auto& item : combo.Items()) box->addItem(QString::fromStdString(item));
      box->setCurrentIndex(combo.ItemIndex());
    } else if (what == Prop::ItemIndex) {
      box->setCurrentIndex(combo.ItemIndex());
    } else if (what == Prop::DropDown) {
      box->setMaxVisibleItems(combo.DropDownCount());
      if (combo.DroppedWidth() > 0) box->view()->setMinimumWidth(combo.DroppedWidth());
    }
  }
};

class EditPeer : public QtPeer {
 public:
  explicit EditPeer(TControl& c) : QtPeer(c, new QLineEdit(ParentWidget(c))) {
    auto* edit = static_cast<QLineEdit*>(widget_.data());
    QObject::connect(edit, &QLineEdit::textEdited, [&c](const QString& text) {
      static_cast<TEdit&>(c).UserEdited(text.toStdString());
    });
  }
  void ChangedSpecific(Prop what) override {
    if (what == Prop::Text)
      static_cast<QLineEdit*>(widget_.data())
          ->setText(QString::fromStdString(static_cast<TEdit&>(control_).Text()));
  }
};

class FormPeerQt : public FormPeer {
 public:
  explicit FormPeerQt(TForm& form) : form_(form), widget_(new FormWidget(form)) {
    widget_->setObjectName(QString::fromStdString(form.Name()));
    ApplyFlags();
  }
  ~FormPeerQt() override {
    if (widget_) {
      widget_->closingByProgram = true;
      delete widget_.data();
    }
  }
  QWidget* Widget() const { return widget_; }

  void Changed(Prop what) override {
    if (!widget_) return;
    switch (what) {
      case Prop::Bounds:
        widget_->move(form_.Left(), form_.Top());
        widget_->resize(form_.ClientWidth(), form_.ClientHeight());
        ApplyMinSize();
        break;
      case Prop::Caption:
        widget_->setWindowTitle(QString::fromStdString(form_.Caption()));
        break;
      case Prop::Color:
        widget_->update();
        break;
      case Prop::Font:
        widget_->setFont(QtFontOf(form_.Font()));
        break;
      case Prop::BorderStyle:
        ApplyFlags();
        break;
      case Prop::WindowState:
        if (form_.WindowState() == TWindowState::wsMinimized) {
          restored_ = CurrentGeometry();
          widget_->showMinimized();
        } else {
          widget_->showNormal();
        }
        break;
      default:
        break;
    }
  }
  void Repaint() override {
    if (widget_) widget_->repaint();
  }
  TRect FrameExtents() override {
    if (form_.BorderStyle() == TBorderStyle::bsNone) return {0, 0, 0, 0};
    if (QWindow* w = widget_->windowHandle()) {
      QMargins m = w->frameMargins();
      if (!m.isNull()) lastMargins_ = m;
    }
    return {lastMargins_.left(), lastMargins_.top(), lastMargins_.right(), lastMargins_.bottom()};
  }
  void SetTopmost(bool topmost) override {
    topmost_ = topmost;
    ApplyFlags();
  }
  void StartSystemMove(int, int) override {
    QWindow* w = widget_->windowHandle();
    if (!w || !w->startSystemMove()) widget_->StartOwnMove();
  }
  void Show() override {
    widget_->show();
    widget_->raise();
  }
  void Hide() override { widget_->hide(); }
  void RunModal() override {
    widget_->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    widget_->onHidden = [&loop] { loop.quit(); };
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
    loop.exec();
    widget_->onHidden = nullptr;
  }
  TRect RestoredGeometry() override {
    return form_.WindowState() == TWindowState::wsMinimized ? restored_ : CurrentGeometry();
  }
  TRect CurrentGeometry() override {
    QPoint p = widget_->pos();
    return {p.x(), p.y(), p.x() + widget_->width(), p.y() + widget_->height()};
  }

 private:
  void ApplyMinSize() {
    TRect f = FrameExtents();
    widget_->setMinimumSize(std::max(1, form_.MinWidth() - f.Left - f.Right),
                            std::max(1, form_.MinHeight() - f.Top - f.Bottom));
  }
  // Changes the frame and the stacking in place, on the same X window, so that its hot-key
  // grabs and identity stay.
  void ApplyFlags() {
    Qt::WindowFlags f = Qt::Window;
    switch (form_.BorderStyle()) {
      case TBorderStyle::bsNone:
        f |= Qt::FramelessWindowHint;
        break;
      case TBorderStyle::bsDialog:
        f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (form_.CloseBox()) f |= Qt::WindowCloseButtonHint;
        break;
      case TBorderStyle::bsSizeable:
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (form_.CloseBox()) f |= Qt::WindowCloseButtonHint;
        break;
    }
    if (topmost_) f |= Qt::WindowStaysOnTopHint;
    widget_->overrideWindowFlags(f);
    if (QWindow* w = widget_->windowHandle()) w->setFlags(f);
    if (form_.BorderStyle() == TBorderStyle::bsDialog)
      widget_->setFixedSize(form_.ClientWidth(), form_.ClientHeight());
  }

  TForm& form_;
  QPointer<FormWidget> widget_;
  bool topmost_ = false;
  QMargins lastMargins_;
  TRect restored_;
};

}  // namespace

QFont QtFontOf(const TFont& font) {
  QFont f;
  // The designed face first; the Japanese face we install stands in where it is missing.
  f.setFamilies({QString::fromStdString(font.Name), QStringLiteral("IPAexGothic"),
                 QStringLiteral("IPAPGothic")});
  f.setPixelSize(font.Height);
  f.setBold(font.Bold);
  return f;
}

QWidget* WidgetOf(const TControl& control) {
  if (auto* form = dynamic_cast<FormPeerQt*>(control.Peer())) return form->Widget();
  if (auto* peer = dynamic_cast<QtPeer*>(control.Peer())) return peer->Widget();
  return nullptr;
}

std::unique_ptr<ControlPeer> CreateQtPeer(TControl& control) {
  switch (control.Kind()) {
    case ControlKind::Form:
      return std::make_unique<FormPeerQt>(static_cast<TForm&>(control));
    case ControlKind::GroupBox:
      return std::make_unique<GroupBoxPeer>(control);
    case ControlKind::Label:
      return std::make_unique<LabelPeer>(control);
    case ControlKind::Button:
      return std::make_unique<ButtonPeer>(control);
    case ControlKind::CheckBox:
      return std::make_unique<CheckBoxPeer>(control);
    case ControlKind::ComboBox:
      return std::make_unique<ComboBoxPeer>(control);
    case ControlKind::Edit:
      return std::make_unique<EditPeer>(control);
  }
  return nullptr;
}

}  // namespace zk
