#include "platform/qt/QtPeers.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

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

// --- the window manager's frame, asked over X11 ------------------------------------------

xcb_connection_t* X11Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

template <class T>
using XReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  XReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t RootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Whether the running window manager announces `feature` in _NET_SUPPORTED.
bool WmSupports(xcb_connection_t* c, const char* feature) {
  const xcb_atom_t wanted = Atom(c, feature);
  XReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, RootOf(c), Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// _NET_FRAME_EXTENTS of a window (left, right, top, bottom), if the window manager set it.
bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, TRect* extents) {
  XReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
          nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return false;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  *extents = {int(v[0]), int(v[2]), int(v[1]), int(v[3])};
  return true;
}

// Whether the left button is down now (the server's state, not that of a queued event).
bool LeftButtonDown() {
  xcb_connection_t* c = X11Connection();
  if (!c) return QGuiApplication::mouseButtons() & Qt::LeftButton;
  XReply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(c, xcb_query_pointer(c, RootOf(c)), nullptr), &std::free);
  return reply && (reply->mask & XCB_BUTTON_MASK_1);
}

// Asks the window manager which frame it will put around a window that is not mapped yet
// (_NET_REQUEST_FRAME_EXTENTS), and waits a short while for its answer.
bool RequestFrameExtents(xcb_window_t window, TRect* extents) {
  xcb_connection_t* c = X11Connection();
  if (!c || !WmSupports(c, "_NET_REQUEST_FRAME_EXTENTS")) return false;
  const xcb_atom_t property = Atom(c, "_NET_FRAME_EXTENTS");
  // An old answer (for another frame) must not pass for the new one.
  xcb_delete_property(c, window, property);
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = window;
  request.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(c, 0, RootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(c);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < deadline) {
    if (ReadFrameExtents(c, window, extents)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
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
// double-clicks not taken by a control. Geometry is always set and read as the client
// rectangle; the peer adds the frame, so Qt's own guess of the frame never matters.
class FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm& form) : QWidget(nullptr), form_(form) {
    setAttribute(Qt::WA_DeleteOnClose, false);
  }
  std::function<void()> onHidden;
  std::function<void()> onMoved;
  std::function<void()> onStateChanged;
  bool closingByProgram = false;

  // Without a window manager there is no system move: follow the mouse ourselves.
  void StartOwnMove() {
    ownMove_ = true;
    ownMoveMouseStart_ = QCursor::pos();
    ownMoveClientStart_ = geometry().topLeft();
    grabMouse();
  }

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
    if (ownMove_)
      setGeometry(QRect(ownMoveClientStart_ + (e->globalPosition().toPoint() - ownMoveMouseStart_),
                        size()));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (ownMove_) {
      ownMove_ = false;
      releaseMouse();
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) form_.DblClick();
  }
  // A hidden window's geometry is the model's (Qt may report its native default meanwhile).
  void resizeEvent(QResizeEvent*) override {
    if (isVisible()) form_.Resized(width(), height());
  }
  void moveEvent(QMoveEvent*) override {
    if (isVisible() && onMoved) onMoved();
  }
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
    if (e->type() == QEvent::WindowStateChange && onStateChanged) onStateChanged();
    QWidget::changeEvent(e);
  }

 private:
  TForm& form_;
  bool ownMove_ = false;
  QPoint ownMoveMouseStart_, ownMoveClientStart_;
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
        ApplyBounds();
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
        // Left out of tab navigation, but a click still gives it the focus (an edit box
        // must take typing).
        widget_->setFocusPolicy(control_.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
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
  // The size the widget is shown with; the designed one unless the kind says otherwise.
  virtual QSize ShownSize() const { return QSize(control_.Width(), control_.Height()); }
  void ApplyBounds() {
    const QSize size = ShownSize();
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
    widget_->setGeometry(left, control_.Top(), size.width(), size.height());
  }
  // The width that the parent lays its children out in: a window's client width.
  int DesignParentWidth() const {
    const TControl* parent = control_.Parent();
    if (auto* form = dynamic_cast<const TForm*>(parent)) return form->ClientWidth();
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

// Labels are sized to their text: where the face that stands in for the designed one is
// wider, the label grows rather than cut its text off.
class LabelPeer : public QtPeer {
 public:
  explicit LabelPeer(TControl& c) : QtPeer(c, new LabelWidget(c, ParentWidget(c))) {}
  QSize ShownSize() const override {
    const QSize text = QFontMetrics(widget_->font())
                           .size(Qt::TextSingleLine, QString::fromStdString(control_.Caption()));
    return QtPeer::ShownSize().expandedTo(text);
  }
  void ChangedSpecific(Prop what) override {
    auto* label = static_cast<QLabel*>(widget_.data());
    if (what == Prop::Caption) {
      label->setText(QString::fromStdString(control_.Caption()));
      ApplyBounds();
    } else if (what == Prop::Color) {
      // A label with a colour of its own (the dialog's swatch) paints it.
      label->setAutoFillBackground(!control_.ParentColor());
      label->setAttribute(Qt::WA_TranslucentBackground, control_.ParentColor());
      // Translucency also switched the system background off: an opaque label needs it back.
      label->setAttribute(Qt::WA_NoSystemBackground, control_.ParentColor());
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
    box->setMaxVisibleItems(static_cast<TComboBox&>(c).DropDownCount());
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
    widget_->onMoved = [this] { ReportMove(); };
    widget_->onStateChanged = [this] { ReportState(); };
    // The X window exists from now on (hidden), so the window manager can tell its frame
    // before the first showing, and positions are always given as the client's own.
    widget_->winId();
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
        ApplyGeometry();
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
        // The client stays where it is; the program moves the window afterwards if it wants.
        ApplyFlags();
        ApplySizeLimits();
        break;
      case Prop::WindowState:
        if (reportingState_) break;
        if (form_.WindowState() == TWindowState::wsMinimized)
          widget_->showMinimized();
        else
          widget_->showNormal();
        break;
      default:
        break;
    }
  }
  void Repaint() override {
    if (widget_) widget_->repaint();
  }
  // The window manager's frame for the present border style. Asked once per style (before
  // the window is first shown, if need be) and kept: right after a change of style the
  // window manager has not yet answered, and the answer does not change meanwhile.
  TRect FrameExtents() override {
    const TBorderStyle style = form_.BorderStyle();
    if (style == TBorderStyle::bsNone) return {0, 0, 0, 0};
    Extents& known = extents_[static_cast<int>(style)];
    if (!known.valid) known = AskFrameExtents(known);
    return known.frame;
  }
  void SetTopmost(bool topmost) override {
    topmost_ = topmost;
    ApplyFlags();
  }
  void StartSystemMove(int, int) override {
    // A click whose button is already up again moves nothing; handing it to the window
    // manager would make it wait for the next release and swallow the next click.
    if (!LeftButtonDown()) return;
    QWindow* w = widget_->windowHandle();
    if (w && w->startSystemMove()) return;
    widget_->StartOwnMove();
  }
  void Show() override {
    ApplyGeometry();
    widget_->show();
    widget_->raise();
  }
  void Hide() override { widget_->hide(); }
  void RunModal() override {
    widget_->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    widget_->onHidden = [&loop] { loop.quit(); };
    ApplyGeometry();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
    loop.exec();
    widget_->onHidden = nullptr;
  }
  // A minimised X window keeps the geometry it has when restored.
  TRect RestoredGeometry() override { return CurrentGeometry(); }
  TRect CurrentGeometry() override {
    const QRect client = widget_->geometry();
    const TRect f = FrameExtents();
    const int left = client.x() - f.Left, top = client.y() - f.Top;
    return {left, top, left + client.width(), top + client.height()};
  }

 private:
  struct Extents {
    bool valid = false;
    bool requested = false;
    TRect frame;
  };

  Extents AskFrameExtents(Extents& known) {
    Extents answer;
    const bool mapped = widget_->isVisible() && !widget_->isMinimized();
    const auto window = static_cast<xcb_window_t>(widget_->winId());
    if (mapped) {
      answer.valid = X11Connection() && ReadFrameExtents(X11Connection(), window, &answer.frame);
      if (!answer.valid) {
        // Another platform, or a window manager that does not tell: take Qt's reading.
        const QMargins m = widget_->windowHandle()->frameMargins();
        answer.frame = {m.left(), m.top(), m.right(), m.bottom()};
        answer.valid = true;
      }
    } else if (!known.requested) {
      // Asked once while hidden; without an answer there is no frame until it is shown.
      answer.requested = true;
      answer.valid = RequestFrameExtents(window, &answer.frame);
    } else {
      answer = known;
    }
    return answer;
  }

  // Outer corner from the model, client size from the model: the client goes inside the
  // frame that the window manager puts around it.
  void ApplyGeometry() {
    ApplySizeLimits();
    const TRect f = FrameExtents();
    widget_->setGeometry(form_.Left() + f.Left, form_.Top() + f.Top, form_.ClientWidth(),
                         form_.ClientHeight());
  }
  // The smallest outer size holds for the user's resizing too; a dialog keeps its size. The
  // window manager frames a fixed-size window differently (no resize handle), so this goes
  // before the frame is asked for.
  void ApplySizeLimits() {
    if (form_.BorderStyle() == TBorderStyle::bsDialog) {
      widget_->setFixedSize(form_.ClientWidth(), form_.ClientHeight());
      return;
    }
    const TRect f = FrameExtents();
    widget_->setMinimumSize(std::max(1, form_.MinWidth() - f.Left - f.Right),
                            std::max(1, form_.MinHeight() - f.Top - f.Bottom));
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  void ReportMove() {
    RefreshFrameExtents();
    const TRect g = CurrentGeometry();
    form_.Moved(g.Left, g.Top);
  }
  // The answer to a request is the window manager's estimate; once the window is framed the
  // real frame is known. An empty frame on a framed style is a change the window manager has
  // not finished yet, and tells nothing.
  void RefreshFrameExtents() {
    const TBorderStyle style = form_.BorderStyle();
    if (style == TBorderStyle::bsNone || widget_->isMinimized() || !X11Connection()) return;
    TRect frame;
    if (!ReadFrameExtents(X11Connection(), static_cast<xcb_window_t>(widget_->winId()), &frame))
      return;
    if (frame.Left == 0 && frame.Top == 0 && frame.Right == 0 && frame.Bottom == 0) return;
    Extents& known = extents_[static_cast<int>(style)];
    known.frame = frame;
    known.valid = true;
  }
  // The window manager restored a minimised window (from a task bar, say): the form's state
  // follows, so that the next minimise is a change again.
  void ReportState() {
    const bool minimized = widget_->isMinimized();
    if (minimized == (form_.WindowState() == TWindowState::wsMinimized)) return;
    reportingState_ = true;
    form_.SetWindowState(minimized ? TWindowState::wsMinimized : TWindowState::wsNormal);
    reportingState_ = false;
  }
  // Changes the frame and the stacking in place, on the same X window, so that its hot-key
  // grabs and identity stay. A sizeable window gets a caption bar without any buttons.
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
  }

  TForm& form_;
  QPointer<FormWidget> widget_;
  bool topmost_ = false;
  bool reportingState_ = false;
  Extents extents_[3];
};

// Width of the stand-in face in percent of its own (see QtFontOf).
constexpr int kStandInStretch = 88;

}  // namespace

QFont QtFontOf(const TFont& font) {
  QFont f;
  const QString designed = QString::fromStdString(font.Name);
  if (QFontDatabase::hasFamily(designed)) {
    f.setFamily(designed);
  } else {
    // The Japanese face we install stands in for the designed one. Its characters are a full
    // em wide where the designed face's average about 0.87 em, so it is drawn narrower to
    // keep the texts within the designed layout.
    f.setFamilies({QStringLiteral("IPAexGothic"), QStringLiteral("IPAPGothic")});
    f.setStretch(kStandInStretch);
  }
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
