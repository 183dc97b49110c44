#include "platform/portal/PortalReturnWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "platform/portal/PortalSession.h"

namespace zk {

PortalReturnWatch::PortalReturnWatch(std::function<void(unsigned)> onOffered)
    : onOffered_(std::move(onOffered)) {
  watcher_ = new QDBusServiceWatcher(kPortalService, QDBusConnection::sessionBus(),
                                     QDBusServiceWatcher::WatchForRegistration, this);
  connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &PortalReturnWatch::Registered);
}

PortalReturnWatch::~PortalReturnWatch() = default;

// The portal answers on its own once it holds its name; a portal that left again before it
// answered gives no reply, and a later return is another registration.
void PortalReturnWatch::Registered() {
  QDBusMessage get = GlobalShortcutsVersionCall();
  get.setAutoStartService(false);
  QDBusConnection::sessionBus().callWithCallback(get, this, SLOT(VersionRead(QDBusMessage)));
}

void PortalReturnWatch::VersionRead(const QDBusMessage& reply) {
  if (const unsigned version = GlobalShortcutsVersionOf(reply)) onOffered_(version);
}

}  // namespace zk
