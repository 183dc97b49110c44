#include "platform/qt/QtBackend.h"

#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include "platform/posix/ModuleMediaDevice.h"
#include "platform/qt/ChosenHotKeyService.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/QtTimerEngine.h"
#include "platform/qt/QtX11.h"
#include "platform/x11/X11Connection.h"

#include "platform/Application.h"
#include "platform/FileSystem.h"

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
  if (xcb_connection_t* c = QtX11Connection())
    x11::SetTextProperty(c, static_cast<xcb_window_t>(box.winId()), "_ZELKIT_MESSAGE_TEXT",
                         text.toUtf8().toStdString());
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
  if (Application().ExeName().empty()) Application().SetExeName(ExecutablePath());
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

// The GStreamer players live in lib/ beside the running executable (never found through the
// library search path), loaded with the first sound.
std::unique_ptr<MediaDevice> QtBackend::CreateMediaDevice() {
  static const std::string module = [] {
    const std::string executable = ExecutablePath();
    return executable.substr(0, executable.rfind('/') + 1) + "lib/zelkit-gst.so";
  }();
  return CreateModuleMediaDevice(module);
}

HotKeyService& QtBackend::HotKeys() {
  if (!hotKeys_) hotKeys_ = std::make_unique<ChosenHotKeyService>();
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
