#include "platform/posix/LocalMeeting.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace zk {
namespace {

// The abstract address of `name` (a leading NUL, then the name, no terminator), and its
// length; 0 when the name is too long for one.
socklen_t AddressOf(const std::string& name, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (name.empty() || name.size() + 1 > sizeof address->sun_path) return 0;
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Whether the process at the other end of `fd` runs as this user.
bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

}  // namespace

LocalMeetingListener::LocalMeetingListener(const std::string& name) {
  sockaddr_un address;
  const socklen_t length = AddressOf(name, &address);
  if (length == 0) return;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

LocalMeetingListener::~LocalMeetingListener() {
  if (fd_ >= 0) ::close(fd_);
}

LocalMeetingListener::Accepted LocalMeetingListener::AcceptPending() {
  Accepted accepted;
  for (;;) {
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // EAGAIN: nobody else waits.
      accepted.stalled = errno != EAGAIN && errno != EWOULDBLOCK;
      return accepted;
    }
    if (PeerIsThisUser(connection)) ++accepted.requests;
    ::close(connection);
  }
}

bool ConnectToLocalMeeting(const std::string& name) {
  sockaddr_un address;
  const socklen_t length = AddressOf(name, &address);
  if (length == 0) return false;
  // Non-blocking: a listener whose queue is full makes connect fail with EAGAIN instead of
  // holding this start until it accepts.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
  } while (result != 0 && errno == EINTR);
  // A listener of another user is nobody this start may give way to.
  const bool reached = result == 0 && PeerIsThisUser(fd);
  ::close(fd);
  return reached;
}

}  // namespace zk
