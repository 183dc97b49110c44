#include "platform/posix/LocalMeeting.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace zk {
namespace {

// Messages keep their bounds: one request is one read, and a longer one is seen as such.
constexpr int kSocketType = SOCK_SEQPACKET;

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

long long NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000ll + now.tv_nsec / 1000000;
}

// Receives one message of at most `maxBytes` without waiting: its length, -1 when none waits
// (errno EAGAIN) or on an error, 0 at the end; `truncated` when it was longer.
ssize_t ReceiveOne(int fd, std::size_t maxBytes, std::string& bytes, bool& truncated) {
  bytes.assign(maxBytes + 1, '\0');
  ssize_t length;
  do length = ::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_TRUNC);
  while (length < 0 && errno == EINTR);
  const int cause = errno;
  truncated = length > static_cast<ssize_t>(maxBytes);
  bytes.resize(length > 0 && !truncated ? static_cast<size_t>(length) : 0);
  errno = cause;
  return length;
}

}  // namespace

LocalMeetingListener::LocalMeetingListener(const std::string& name) {
  sockaddr_un address;
  const socklen_t length = AddressOf(name, &address);
  if (length == 0) return;
  fd_ = ::socket(AF_UNIX, kSocketType | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // EAGAIN: nobody else waits.
      accepted.stalled = errno != EAGAIN && errno != EWOULDBLOCK;
      return accepted;
    }
    if (PeerIsThisUser(connection))
      accepted.connections.push_back(connection);
    else
      ::close(connection);
  }
}

RequestRead ReadRequest(int connection, std::size_t maxBytes, std::string& request) {
  bool truncated = false;
  const ssize_t length = ReceiveOne(connection, maxBytes, request, truncated);
  if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return RequestRead::NotYet;
  if (length <= 0 || truncated) return RequestRead::Refused;
  // A start that gave up waiting has closed its end: what it asked is no longer wanted (it has
  // told the user that nobody answered).
  pollfd hungUp{connection, POLLRDHUP, 0};
  if (::poll(&hungUp, 1, 0) > 0 && (hungUp.revents & (POLLRDHUP | POLLHUP)))
    return RequestRead::Refused;
  return RequestRead::Request;
}

void SendReply(int connection, std::string_view reply) {
  ssize_t sent;
  do sent = ::send(connection, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
}

void CloseConnection(int connection) {
  ::close(connection);
}

MeetingExchange AskAtLocalMeeting(const std::string& name, std::string_view request,
                                  std::size_t maxReplyBytes, int waitMs) {
  MeetingExchange exchange;
  sockaddr_un address;
  const socklen_t length = AddressOf(name, &address);
  if (length == 0) return exchange;
  // Non-blocking: a listener whose queue is full makes connect fail with EAGAIN instead of
  // holding this start until it accepts.
  const int fd = ::socket(AF_UNIX, kSocketType | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return exchange;
  int result;
  do result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
  while (result != 0 && errno == EINTR);
  // A listener of another user is nobody this start may give way to.
  if (result != 0 || !PeerIsThisUser(fd)) {
    ::close(fd);
    return exchange;
  }
  exchange.outcome = MeetingExchange::Outcome::Ended;
  ssize_t sent;
  do sent = ::send(fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  const long long deadline = NowMs() + waitMs;
  while (sent == static_cast<ssize_t>(request.size())) {
    const long long left = deadline - NowMs();
    if (left <= 0) {
      exchange.outcome = MeetingExchange::Outcome::NoReply;
      break;
    }
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    bool truncated = false;
    const ssize_t got = ReceiveOne(fd, maxReplyBytes, exchange.reply, truncated);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (got > 0 && !truncated) exchange.outcome = MeetingExchange::Outcome::Replied;
    break;
  }
  ::close(fd);
  return exchange;
}

}  // namespace zk
