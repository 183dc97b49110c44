#include "platform/qt/LocalMeetingWatch.h"

namespace zk {
namespace {

// How long the watch sleeps when a waiting connection cannot be taken: the listening socket
// stays readable meanwhile, and the notifier would otherwise fire again at once for as long as
// the shortage lasts (a whole core). A later start knocks for seconds, so a request taken this
// much later is still answered.
constexpr int kRetryMs = 250;

}  // namespace

LocalMeetingWatch::LocalMeetingWatch(const std::string& name, std::function<void()> onConnection)
    : listener_(name), onConnection_(std::move(onConnection)) {
  if (!listener_.Valid()) return;
  notifier_ = std::make_unique<QSocketNotifier>(listener_.Fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { TakeRequests(); });
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  QObject::connect(&retry_, &QTimer::timeout, notifier_.get(), [this] {
    notifier_->setEnabled(true);
    TakeRequests();
  });
}

// The notifier goes before the socket it watches.
LocalMeetingWatch::~LocalMeetingWatch() {
  retry_.stop();
  notifier_.reset();
}

void LocalMeetingWatch::TakeRequests() {
  const LocalMeetingListener::Accepted accepted = listener_.AcceptPending();
  if (accepted.stalled) {
    notifier_->setEnabled(false);
    retry_.start();
  }
  for (int n = accepted.requests; n > 0; --n) onConnection_();
}

}  // namespace zk
