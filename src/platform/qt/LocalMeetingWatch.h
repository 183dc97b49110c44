#pragma once
// A local meeting point (platform/posix/LocalMeeting.h) on the event loop: each connection to
// it runs a callback on the user-interface thread.
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/posix/LocalMeeting.h"

namespace zk {

class LocalMeetingWatch {
 public:
  // Listens under `name` for as long as it lives; runs `onConnection` once per request.
  LocalMeetingWatch(const std::string& name, std::function<void()> onConnection);
  ~LocalMeetingWatch();
  LocalMeetingWatch(const LocalMeetingWatch&) = delete;
  LocalMeetingWatch& operator=(const LocalMeetingWatch&) = delete;

 private:
  void TakeRequests();

  LocalMeetingListener listener_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // While a connection cannot be taken the notifier sleeps; this wakes it again.
  QTimer retry_;
  std::function<void()> onConnection_;
};

// Connects once to the meeting point `name`: true when the user's own listener took it.
inline bool KnockAtLocalMeeting(const std::string& name) {
  return ConnectToLocalMeeting(name);
}

}  // namespace zk
