#pragma once
// Watches the session bus for the desktop portal coming back (a restart after an update or a
// crash) and tells, without waiting on it, which version of the GlobalShortcuts interface the
// portal that came offers.
#include <QObject>
#include <functional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace zk {

class PortalReturnWatch : public QObject {
  Q_OBJECT

 public:
  // Needs the thread's event loop; calls `onOffered` each time a portal that offers the
  // interface takes the portal's name on the bus.
  explicit PortalReturnWatch(std::function<void(unsigned version)> onOffered);
  ~PortalReturnWatch() override;

 private slots:
  void Registered();
  void VersionRead(const QDBusMessage& reply);

 private:
  std::function<void(unsigned)> onOffered_;
  QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace zk
