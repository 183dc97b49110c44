#include "platform/qt/QtBackend.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "platform/qt/GstMediaDevice.h"
#include "platform/qt/QtPeers.h"
#include "platform/qt/QtTimerEngine.h"
#include "platform/qt/X11HotKeyService.h"

namespace zk {

TRect QtOs::WorkArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {0, 0, 800, 600};
  QRect r = screen->availableGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool QtOs::ShiftDown() {
  // Asks the window system for the keys held now, not the state of a queued event.
  return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

QtBackend::QtBackend() = default;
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
  // Above the always-on-top board, or it would hide behind it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

}  // namespace zk
