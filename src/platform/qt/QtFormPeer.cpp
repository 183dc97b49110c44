#include "platform/qt/QtFormPeer.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "platform/qt/QtPeerSupport.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/QtX11Frame.h"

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
  // The pointer went the drag distance from a press that asked for a move (ArmMove), with the
  // left button held; `press` is where it was pressed, on the screen.
  std::function<void(QPoint press)> onDragged;
  bool closingByProgram = false;

  // The press being handled may start a move: it does once the pointer has gone the drag
  // distance with the button held, so that a click or a double-click never enters one.
  void ArmMove() { moveArmed_ = true; }
  // Without a window manager there is no system move: follow the mouse ourselves, keeping
  // the spot pressed at `press` under the pointer.
  void StartOwnMove(QPoint press) {
    ownMove_ = true;
    ownMoveMouseStart_ = press;
    ownMoveClientStart_ = geometry().topLeft();
    grabMouse();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ToQColor(form_.Color()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    moveArmed_ = false;
    pressedAt_ = e->globalPosition().toPoint();
    if (IsReportedButton(e->button()))
      form_.MouseDown(ToButton(e->button()), e->position().x(), e->position().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint at = e->globalPosition().toPoint();
    if (ownMove_) setGeometry(QRect(ownMoveClientStart_ + (at - ownMoveMouseStart_), size()));
    if (moveArmed_ && (e->buttons() & Qt::LeftButton) &&
        (at - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
      moveArmed_ = false;
      if (onDragged) onDragged(pressedAt_);
    }
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    moveArmed_ = false;
    if (ownMove_) {
      ownMove_ = false;
      releaseMouse();
    }
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    moveArmed_ = false;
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
  // Only the program's own hide (Hide, the close box, OK, Cancel) counts: minimising sends
  // a hide event from the window system too, and the window is still open then.
  void hideEvent(QHideEvent* e) override {
    if (!e->spontaneous() && onHidden) onHidden();
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) form_.Activated();
    if (e->type() == QEvent::WindowStateChange && onStateChanged) onStateChanged();
    QWidget::changeEvent(e);
  }

 private:
  TForm& form_;
  bool moveArmed_ = false;
  QPoint pressedAt_;
  bool ownMove_ = false;
  QPoint ownMoveMouseStart_, ownMoveClientStart_;
};

bool SameRect(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

class FormPeerQt : public FormPeer {
 public:
  explicit FormPeerQt(TForm& form)
      : form_(form),
        widget_(new FormWidget(form)),
        frameWatch_([this] { return XWindow(); }, [this] { FrameChanged(); },
                    [this](bool toRoot) { Reparented(toRoot); }) {
    widget_->setObjectName(QString::fromStdString(form.Name()));
    widget_->onMoved = [this] { ReportMove(); };
    widget_->onStateChanged = [this] { ReportState(); };
    widget_->onDragged = [this](QPoint press) { StartMove(press); };
    // Nothing of the form is read here: its own members are not built yet (the peer is
    // made while its base class is). The flags go on with the first showing or the first
    // change (see CreateWindow).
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
        // The outer corner stays; the program moves the window afterwards if it wants the
        // client to stay.
        placedCorner_ = QPoint(form_.Left(), form_.Top());
        ApplyFlags();
        ApplySizeLimits();
        frameChangePending_ = Created() && widget_->isVisible();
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
  // The frame for the present border style. The window manager tells it only once it has
  // framed the window; until then the frame of another of the program's windows is the best
  // guess (same window manager), and a place computed from it is made again when the real
  // one comes (TForm::FrameKnown).
  TRect FrameExtents() override {
    const TBorderStyle style = form_.BorderStyle();
    if (style == TBorderStyle::bsNone) return {0, 0, 0, 0};
    const Extents& known = extents_[static_cast<int>(style)];
    if (known.valid) return known.frame;
    return LastFrameSeen().valid ? LastFrameSeen().frame : TRect{0, 0, 0, 0};
  }
  // Without a window manager the window is its own outer window: its frame is known, and empty.
  bool HasFrameExtents() override {
    const TBorderStyle style = form_.BorderStyle();
    return style == TBorderStyle::bsNone || extents_[static_cast<int>(style)].valid ||
           !qtx11::WindowManagerRuns();
  }
  void SetTopmost(bool topmost) override {
    topmost_ = topmost;
    ApplyFlags();
  }
  // The move starts from the widget once the pointer is dragged (FormWidget::ArmMove): a
  // window manager's move begun at the press would take the pointer, and a release that came
  // before its grab leaves it waiting for the next one, which takes the next click away.
  void StartSystemMove(int, int) override { widget_->ArmMove(); }
  void Show() override {
    ApplyGeometry();
    CreateWindow();
    widget_->show();
    widget_->raise();
  }
  void Hide() override { widget_->hide(); }
  void RunModal() override {
    widget_->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    widget_->onHidden = [&loop] { loop.quit(); };
    ApplyGeometry();
    CreateWindow();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
    loop.exec();
    widget_->onHidden = nullptr;
  }
  // Where the program put the window and where it was reported to go since (a minimised X
  // window keeps the geometry it has when restored); Qt's own idea of it may be behind.
  TRect RestoredGeometry() override { return FormGeometry(); }
  TRect CurrentGeometry() override {
    if (!Created()) return FormGeometry();
    QRect client = widget_->geometry();
    // Qt's idea of where the client is can stay behind for good: a move asked to where the
    // window already stands brings no event that would correct it. The server knows.
    int x = 0, y = 0;
    if (widget_->isVisible() && !widget_->isMinimized() &&
        qtx11::ReadClientOrigin(XWindow(), &x, &y))
      client.moveTopLeft(QPoint(x, y) / widget_->devicePixelRatioF());
    const TRect f = FrameExtents();
    const int left = client.x() - f.Left, top = client.y() - f.Top;
    return {left, top, left + client.width(), top + client.height()};
  }

 private:
  struct Extents {
    bool valid = false;
    TRect frame;
  };
  // The last frame that the window manager put around any window of the program.
  static Extents& LastFrameSeen() {
    static Extents seen;
    return seen;
  }

  TRect FormGeometry() const {
    return {form_.Left(), form_.Top(), form_.Left() + form_.ClientWidth(),
            form_.Top() + form_.ClientHeight()};
  }
  bool Created() const {
    return widget_ && widget_->windowHandle() && widget_->windowHandle()->handle();
  }
  // The X window as it is now (Qt makes a new one when a shown window's stacking flags
  // change), or none before it exists.
  xcb_window_t XWindow() const {
    return Created() ? static_cast<xcb_window_t>(widget_->windowHandle()->winId())
                     : xcb_window_t(XCB_WINDOW_NONE);
  }
  // Made once the program has set its flags (the stacking among them), so that Qt keeps this
  // X window when it shows it, and with a position given before it exists, which makes Qt
  // give it north-west gravity (see ApplyGeometry). The frame's hint is there before the
  // window manager first sees the window.
  void CreateWindow() {
    if (Created()) return;
    ApplyFlags();
    widget_->winId();
    ApplyFrameHints();
  }

  // The client size from the model; the position is the outer corner, given with north-west
  // gravity so that the window manager puts its frame's corner there, whatever frame it
  // draws (Qt's frame position). The frame need not be known for it.
  void ApplyGeometry() {
    ApplySizeLimits();
    const QPoint corner(form_.Left(), form_.Top());
    const QSize client(form_.ClientWidth(), form_.ClientHeight());
    placedCorner_ = corner;
    if (!Created()) {
      // Qt takes a position given before the window exists as the frame's.
      widget_->resize(client);
      widget_->move(corner);
      return;
    }
    if (widget_->isVisible()) {
      widget_->resize(client);
    } else {
      // Hidden, the widget's own geometry must agree with its window's, or showing it would
      // move the window back to where the widget thinks it is.
      widget_->setGeometry(QRect(corner, client));
    }
    MoveFrameTo(corner);
  }
  // Asks for the frame's corner at `corner`. The window has north-west gravity, and window
  // managers put the frame there; i3 (which publishes no frame) puts a shown window's client
  // where a move asks, whatever its gravity (a window it maps it frames where it is). Seen
  // once (CheckPlacement), every later move of a shown window asks for the client's place.
  void MoveFrameTo(QPoint corner) {
    QPoint asked = corner;
    const bool shown = widget_->isVisible();
    if (shown && ClientPlacedWhereAsked()) {
      const TRect f = FrameExtents();
      asked += QPoint(f.Left, f.Top);
    } else {
      placementCheck_ = shown && frameWatch_.MeasuresFrame();
    }
    widget_->windowHandle()->setFramePosition(asked);
  }
  static bool& ClientPlacedWhereAsked() {
    static bool placed = false;
    return placed;
  }
  // The window manager moved or framed the window after a move the program asked for: where
  // the client went tells how it takes a move (a frame of zero tells nothing).
  void CheckPlacement() {
    if (!placementCheck_) return;
    int x = 0, y = 0;
    if (!qtx11::ReadClientOrigin(XWindow(), &x, &y)) return;
    const TRect f = FrameExtents();
    const QPoint client(x, y), frame(f.Left, f.Top);
    if (client == placedCorner_ + frame) {
      placementCheck_ = false;
    } else if (client == placedCorner_ && !frame.isNull()) {
      placementCheck_ = false;
      ClientPlacedWhereAsked() = true;
      MoveFrameTo(placedCorner_);
    }
  }
  // The smallest outer size holds for the user's resizing too, once the frame is known (Qt
  // and the window manager would hold the client to it before); a dialog keeps its size.
  void ApplySizeLimits() {
    if (form_.BorderStyle() == TBorderStyle::bsDialog) {
      widget_->setFixedSize(form_.ClientWidth(), form_.ClientHeight());
      return;
    }
    const TRect f = FrameExtents();
    const bool known = HasFrameExtents();
    widget_->setMinimumSize(known ? std::max(1, form_.MinWidth() - f.Left - f.Right) : 1,
                            known ? std::max(1, form_.MinHeight() - f.Top - f.Bottom) : 1);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // The window manager moves the window, with the spot pressed at `press` under the pointer;
  // without a window manager, the widget follows the pointer itself.
  void StartMove(QPoint press) {
    // A button already up again moves nothing; the window manager would wait for the next
    // release and take the next click.
    if (!qtx11::LeftButtonDown()) return;
    placementCheck_ = false;  // the user places it now
    // The X server counts device pixels; Qt's scaling of the desktop is the same on the screen.
    const qreal scale = widget_->devicePixelRatioF();
    if (qtx11::StartWindowManagerMove(XWindow(), qRound(press.x() * scale),
                                      qRound(press.y() * scale)))
      return;
    QWindow* w = widget_->windowHandle();
    if (w && w->startSystemMove()) return;
    widget_->StartOwnMove(press);
  }
  // Where the window's outer corner went. Without the frame it cannot be told from the
  // client's place: the corner stays where the program put it until the frame is known.
  void ReportMove() {
    if (!HasFrameExtents()) return;
    const TRect g = CurrentGeometry();
    form_.Moved(g.Left, g.Top);
  }
  // The window manager published the window's frame (or, where it publishes none, moved or
  // framed the window). An empty frame on a framed style is a change of style that it has not
  // finished yet, and tells nothing.
  void FrameChanged() {
    const TBorderStyle style = form_.BorderStyle();
    TRect frame;
    if (!qtx11::ReadFrameExtents(XWindow(), &frame)) return;
    CheckPlacement();
    const bool empty = frame.Left == 0 && frame.Top == 0 && frame.Right == 0 && frame.Bottom == 0;
    FrameChangeDone(empty);
    if (style == TBorderStyle::bsNone || empty) return;
    Extents& known = extents_[static_cast<int>(style)];
    if (known.valid && SameRect(known.frame, frame)) return;
    known = {true, frame};
    LastFrameSeen() = known;
    if (!frameKnown_) {
      // Framed for the first time, with its corner where the program put it (north-west
      // gravity): Qt may not have heard yet where the client went, and a resize to the
      // smallest size must not take the corner from it. Later moves are reported as they come.
      frameKnown_ = true;
      form_.FrameKnown();
    } else if (widget_->isVisible() && !widget_->isMinimized()) {
      ReportMove();
    }
    ApplySizeLimits();
  }
  void Reparented(bool toRoot) { FrameChangeDone(toRoot); }
  // Some window managers (metacity, marco) keep the client where it is when they take the
  // frame away or put it back, and may do so after they have moved the window as asked:
  // once the frame is as the style wants, the window goes where it was put.
  void FrameChangeDone(bool frameless) {
    if (!frameChangePending_) return;
    if (frameless != (form_.BorderStyle() == TBorderStyle::bsNone)) return;
    frameChangePending_ = false;
    MoveFrameTo(placedCorner_);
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
  // grabs and identity stay. The frame is asked for by the frame's hint alone, set in full
  // after Qt's (Qt's leaves parts out, which some window managers keep from the hint before,
  // and its frameless flag adds a window type that KWin never takes back): a sizeable
  // window gets a caption bar without any buttons, bsNone no frame at all.
  void ApplyFlags() {
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form_.BorderStyle() == TBorderStyle::bsDialog)
      f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form_.BorderStyle() != TBorderStyle::bsNone && form_.CloseBox())
      f |= Qt::WindowCloseButtonHint;
    if (topmost_) f |= Qt::WindowStaysOnTopHint;
    widget_->overrideWindowFlags(f);
    if (QWindow* w = widget_->windowHandle()) w->setFlags(f);
    if (Created()) ApplyFrameHints();
  }
  void ApplyFrameHints() {
    qtx11::SetFrameHints(XWindow(), {form_.BorderStyle() != TBorderStyle::bsNone,
                                     form_.BorderStyle() == TBorderStyle::bsSizeable});
  }

  TForm& form_;
  QPointer<FormWidget> widget_;
  qtx11::FrameWatch frameWatch_;
  bool topmost_ = false;
  bool reportingState_ = false;
  bool frameKnown_ = false;
  bool frameChangePending_ = false;
  bool placementCheck_ = false;
  QPoint placedCorner_;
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
