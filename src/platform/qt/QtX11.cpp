/*
 * Finds the application's X connection through Qt's native interface; null without a
 * QGuiApplication or off X11.
 */
#include "platform/qt/QtX11.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

namespace zk {

xcb_connection_t* QtX11Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace zk
