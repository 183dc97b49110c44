#pragma once
// The local socket through which a later start reaches the copy that already runs from the
// same folder: the running copy listens under a name, a later start connects there, and the
// connection itself is the whole request. The name lives in the kernel's abstract socket
// namespace, which every environment of the machine shares (no runtime folder, no /tmp file
// that another user could plant or hold); anyone could connect there, so each side checks
// who the other is and deals only with the user's own processes.
#include <string>

namespace zk {

class LocalMeetingListener {
 public:
  // Listens under `name`; not Valid when the name is taken (by anyone else).
  explicit LocalMeetingListener(const std::string& name);
  // Stops listening: the name is free again at once.
  ~LocalMeetingListener();
  LocalMeetingListener(const LocalMeetingListener&) = delete;
  LocalMeetingListener& operator=(const LocalMeetingListener&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // The listening socket, to watch for reading.
  int Fd() const { return fd_; }

  struct Accepted {
    // Connections from the user's own processes: one request each.
    int requests = 0;
    // A connection still waits but could not be taken now (no descriptor left: EMFILE,
    // ENFILE; no memory): the socket stays readable, so whoever watches it must wait a while
    // before trying again instead of being woken at once, for ever.
    bool stalled = false;
  };
  // Accepts and closes every connection that waits now; connections of other users are
  // closed and not counted.
  Accepted AcceptPending();

 private:
  int fd_ = -1;
};

// Connects once to the listener under `name`: true when one of the user's own processes took
// the connection. Never waits for a listener that does not accept (its queue full).
bool ConnectToLocalMeeting(const std::string& name);

}  // namespace zk
