#pragma once
// The X11 hot keys on the Qt application's own connection: its native event filter hands every
// xcb event to them.
#include <QAbstractNativeEventFilter>

#include "platform/x11/X11HotKeys.h"

namespace zk {

class X11HotKeyService : public X11HotKeys, public QAbstractNativeEventFilter {
 public:
  // Uses the X connection of the running QGuiApplication; without one (another platform, or
  // the offscreen one) every registration fails.
  X11HotKeyService();
  ~X11HotKeyService() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

}  // namespace zk
