#pragma once
// A local meeting point (platform/posix/LocalMeeting.h) on the event loop: each request that
// comes to it is answered on the user-interface thread with what a callback says.
#include <QSocketNotifier>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/LocalMeeting.h"

namespace zk {

class LocalMeetingWatch {
 public:
  // Returns the reply to one request.
  using Answer = std::function<std::string(std::string_view request)>;
  // Listens under `name` for as long as it lives; answers each request of at most `maxRequest`
  // bytes with what `answer` returns. A longer request, or a connection that sends nothing in
  // time, is closed unanswered.
  LocalMeetingWatch(const std::string& name, std::size_t maxRequest, Answer answer);
  ~LocalMeetingWatch();
  LocalMeetingWatch(const LocalMeetingWatch&) = delete;
  LocalMeetingWatch& operator=(const LocalMeetingWatch&) = delete;

 private:
  // An accepted connection whose request has not come yet.
  struct Waiting {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> patience;
  };
  void TakeConnections();
  void Wait(int fd);
  void Read(std::list<Waiting>::iterator waiting);
  void Drop(std::list<Waiting>::iterator waiting);

  LocalMeetingListener listener_;
  std::size_t maxRequest_;
  Answer answer_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // While a connection cannot be taken the notifier sleeps; this wakes it again.
  QTimer retry_;
  std::list<Waiting> waiting_;
};

}  // namespace zk
