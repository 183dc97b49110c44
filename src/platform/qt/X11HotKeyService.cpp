#include "platform/qt/X11HotKeyService.h"

#include <QCoreApplication>

#include "platform/qt/QtX11.h"

namespace zk {

X11HotKeyService::X11HotKeyService() : X11HotKeys(QtX11Connection()) {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyService::~X11HotKeyService() {
  // Without the application its X connection is closed, and the server dropped our grabs.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  app->removeNativeEventFilter(this);
  ReleaseAll();
}

bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  return eventType == "xcb_generic_event_t" && HandleEvent(message);
}

}  // namespace zk
