#pragma once
// The local socket through which a later start reaches the copy that already runs from the
// same folder: the running copy listens at a path, a later start connects there, and the
// connection itself is the whole request. Plain Unix-domain sockets: the program needs no
// network library for this.
#include <string>

namespace zk {

class LocalMeetingListener {
 public:
  // Listens at `path`, readable and writable by the user only. A socket file left there by a
  // copy that was killed is removed first: only the holder of the folder's lock listens.
  explicit LocalMeetingListener(const std::string& path);
  // Stops listening and removes the socket file.
  ~LocalMeetingListener();
  LocalMeetingListener(const LocalMeetingListener&) = delete;
  LocalMeetingListener& operator=(const LocalMeetingListener&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // The listening socket, to watch for reading.
  int Fd() const { return fd_; }
  // Accepts and closes every connection that waits now; returns how many there were.
  int AcceptPending();

 private:
  int fd_ = -1;
  std::string path_;
};

// Connects to the listener at `path`: true when one took the connection.
bool ConnectToLocalMeeting(const std::string& path);

}  // namespace zk
