#include "platform/qt/LocalMeetingWatch.h"

namespace zk {
namespace {

// How long the watch sleeps when a waiting connection cannot be taken: the listening socket
// stays readable meanwhile, and the notifier would otherwise fire again at once for as long as
// the shortage lasts (a whole core). A later start waits seconds for its reply, so a request
// taken this much later is still answered.
constexpr int kRetryMs = 250;
// A later start sends its request as soon as it is connected: a connection that has sent
// nothing after this long is closed, and no more than this many wait at once, so that nothing
// that connects can hold the program's descriptors.
constexpr int kPatienceMs = 2000;
constexpr std::size_t kMostWaiting = 8;

}  // namespace

LocalMeetingWatch::LocalMeetingWatch(const std::string& name, std::size_t maxRequest, Answer answer)
    : listener_(name), maxRequest_(maxRequest), answer_(std::move(answer)) {
  if (!listener_.Valid()) return;
  notifier_ = std::make_unique<QSocketNotifier>(listener_.Fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { TakeConnections(); });
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  QObject::connect(&retry_, &QTimer::timeout, notifier_.get(), [this] {
    notifier_->setEnabled(true);
    TakeConnections();
  });
}

// The notifiers go before the sockets they watch.
LocalMeetingWatch::~LocalMeetingWatch() {
  retry_.stop();
  notifier_.reset();
  for (Waiting& waiting : waiting_) {
    waiting.readable.reset();
    waiting.patience.reset();
    CloseConnection(waiting.fd);
  }
}

void LocalMeetingWatch::TakeConnections() {
  const LocalMeetingListener::Accepted accepted = listener_.AcceptPending();
  if (accepted.stalled) {
    notifier_->setEnabled(false);
    retry_.start();
  }
  for (const int fd : accepted.connections) Wait(fd);
}

void LocalMeetingWatch::Wait(int fd) {
  if (waiting_.size() >= kMostWaiting) {
    CloseConnection(fd);
    return;
  }
  waiting_.push_back(Waiting{fd, std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read),
                             std::make_unique<QTimer>()});
  const auto waiting = std::prev(waiting_.end());
  QObject::connect(waiting->readable.get(), &QSocketNotifier::activated, waiting->readable.get(),
                   [this, waiting] { Read(waiting); });
  waiting->patience->setSingleShot(true);
  QObject::connect(waiting->patience.get(), &QTimer::timeout, waiting->patience.get(),
                   [this, waiting] { Drop(waiting); });
  waiting->patience->start(kPatienceMs);
  // The request is often there already.
  Read(waiting);
}

void LocalMeetingWatch::Read(std::list<Waiting>::iterator waiting) {
  std::string request;
  switch (ReadRequest(waiting->fd, maxRequest_, request)) {
    case RequestRead::NotYet:
      return;
    case RequestRead::Refused:
      break;
    case RequestRead::Request:
      SendReply(waiting->fd, answer_(request));
      break;
  }
  Drop(waiting);
}

// Called from the signals of the notifier and the timer it lets go: they are silenced at once
// and deleted once their signal has returned.
void LocalMeetingWatch::Drop(std::list<Waiting>::iterator waiting) {
  waiting->readable->setEnabled(false);
  waiting->readable->disconnect();
  waiting->readable.release()->deleteLater();
  waiting->patience->stop();
  waiting->patience->disconnect();
  waiting->patience.release()->deleteLater();
  CloseConnection(waiting->fd);
  waiting_.erase(waiting);
}

}  // namespace zk
