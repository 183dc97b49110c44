#pragma once
// A local meeting point (platform/posix/LocalMeeting.h) on the event loop: each connection to
// it runs a callback on the user-interface thread.
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

#include "platform/posix/LocalMeeting.h"

namespace zk {

class LocalMeetingWatch {
 public:
  // Listens at `path` for as long as it lives; runs `onConnection` once per connection.
  LocalMeetingWatch(const std::string& path, std::function<void()> onConnection);
  ~LocalMeetingWatch();
  LocalMeetingWatch(const LocalMeetingWatch&) = delete;
  LocalMeetingWatch& operator=(const LocalMeetingWatch&) = delete;

 private:
  LocalMeetingListener listener_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onConnection_;
};

// Connects once to the meeting point at `path`: true when a listener took the connection.
inline bool KnockAtLocalMeeting(const std::string& path) {
  return ConnectToLocalMeeting(path);
}

}  // namespace zk
