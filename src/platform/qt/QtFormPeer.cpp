#include "platform/qt/QtFormPeer.h"

#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "platform/qt/QtPeerSupport.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/X11Frame.h"

namespace zk {
namespace {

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
    if (!x11::LeftButtonDown()) return;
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
      answer.valid = x11::ReadFrameExtents(window, &answer.frame);
      if (!answer.valid) {
        // Another platform, or a window manager that does not tell: take Qt's reading.
        const QMargins m = widget_->windowHandle()->frameMargins();
        answer.frame = {m.left(), m.top(), m.right(), m.bottom()};
        answer.valid = true;
      }
    } else if (!known.requested) {
      // Asked once while hidden; without an answer there is no frame until it is shown.
      answer.requested = true;
      answer.valid = x11::RequestFrameExtents(window, &answer.frame);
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
    if (style == TBorderStyle::bsNone || widget_->isMinimized()) return;
    TRect frame;
    if (!x11::ReadFrameExtents(static_cast<xcb_window_t>(widget_->winId()), &frame)) return;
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

}  // namespace

std::unique_ptr<FormPeer> CreateQtFormPeer(TForm& form) {
  return std::make_unique<FormPeerQt>(form);
}

QWidget* QtFormWidgetOf(ControlPeer* peer) {
  if (auto* form = dynamic_cast<FormPeerQt*>(peer)) return form->Widget();
  return nullptr;
}

}  // namespace zk
