#include "platform/posix/LocalMeeting.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zk {
namespace {

// The socket address of `path`, or false when the path is too long for one.
bool AddressOf(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

LocalMeetingListener::LocalMeetingListener(const std::string& path) : path_(path) {
  sockaddr_un address;
  if (!AddressOf(path, &address)) return;
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return;
  ::unlink(path.c_str());
  // The socket file is made with the user's access only: no other user can knock.
  const mode_t previous = ::umask(0077);
  const bool bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(previous);
  if (!bound || ::listen(fd_, 8) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

LocalMeetingListener::~LocalMeetingListener() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

int LocalMeetingListener::AcceptPending() {
  int accepted = 0;
  for (;;) {
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR) continue;
      return accepted;  // EAGAIN: nobody else waits
    }
    ::close(connection);
    ++accepted;
  }
}

bool ConnectToLocalMeeting(const std::string& path) {
  sockaddr_un address;
  if (!AddressOf(path, &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  ::close(fd);
  return result == 0;
}

}  // namespace zk
