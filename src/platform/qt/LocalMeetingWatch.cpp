#include "platform/qt/LocalMeetingWatch.h"

namespace zk {

LocalMeetingWatch::LocalMeetingWatch(const std::string& path, std::function<void()> onConnection)
    : listener_(path), onConnection_(std::move(onConnection)) {
  if (!listener_.Valid()) return;
  notifier_ = std::make_unique<QSocketNotifier>(listener_.Fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    for (int n = listener_.AcceptPending(); n > 0; --n) onConnection_();
  });
}

// The notifier goes before the socket it watches.
LocalMeetingWatch::~LocalMeetingWatch() {
  notifier_.reset();
}

}  // namespace zk
