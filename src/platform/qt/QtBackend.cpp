#include "platform/qt/QtBackend.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include "platform/qt/GstMediaDevice.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/QtTimerEngine.h"
#include "platform/qt/X11HotKeyService.h"

#include "platform/Application.h"

namespace zk {
namespace {

// The application's adjustments to Qt's style.
class ApplicationStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Hints show after the application's hint delay (the display time is set per widget).
    if (hint == SH_ToolTip_WakeUpDelay) return Application().HintPause;
    // An opened list drops down below its box with the list's own number of rows; the popup
    // that some styles put over the box ignores that number and can cover the screen.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// Puts a box's text on its X window as _ZELKIT_MESSAGE_TEXT, so that tools outside the
// program (the end-to-end tests) can read what it says.
void PublishText(QWidget& box, const QString& text) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return;
  xcb_connection_t* c = x11->connection();
  static const char kName[] = "_ZELKIT_MESSAGE_TEXT", kType[] = "UTF8_STRING";
  auto intern = [c](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  };
  const QByteArray bytes = text.toUtf8();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(box.winId()),
                      intern(kName), intern(kType), 8, bytes.size(), bytes.constData());
}

}  // namespace

TRect QtOs::WorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0, 800, 600};
  QRect r = screen->availableGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

std::vector<TRect> QtOs::Screens() {
  std::vector<TRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->geometry();
    screens.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  }
  return screens;
}

TRect QtOs::VirtualScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0, 800, 600};
  const QRect r = screen->virtualGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool QtOs::ShiftDown() {
  // Asks the window system for the keys held now, not the state of a queued event.
  return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

QtBackend::QtBackend() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::setStyle(new ApplicationStyle);
}

QtBackend::~QtBackend() = default;

std::unique_ptr<ControlPeer> QtBackend::CreatePeer(TControl& control) {
  return CreateQtPeer(control);
}

std::unique_ptr<TimerEngine> QtBackend::CreateTimerEngine(TTimer& timer) {
  return std::make_unique<QtTimerEngine>(timer);
}

std::unique_ptr<MediaDevice> QtBackend::CreateMediaDevice() {
  return std::make_unique<GstMediaDevice>();
}

HotKeyService& QtBackend::HotKeys() {
  if (!hotKeys_) hotKeys_ = std::make_unique<X11HotKeyService>();
  return *hotKeys_;
}

void QtBackend::ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) {
  // Our texts break lines with LF CR; the box shows each as one line break.
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdString(caption), shown, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("ZelkitMessage"));
  // A text that looks like markup (a folder or colour name with "<b>" in it) would otherwise be
  // drawn as rich text and lose its line breaks.
  box.setTextFormat(Qt::PlainText);
  // Above the always-on-top board, or it would hide behind it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  PublishText(box, QString::fromStdString(text));
  box.exec();
}

}  // namespace zk
