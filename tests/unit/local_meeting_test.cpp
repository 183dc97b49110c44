// The meeting point through which a later start reaches the running copy: a local socket
// under an abstract name, on real sockets and processes.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "platform/posix/LocalMeeting.h"

namespace {

constexpr uid_t kNobody = 65534;

// A name of this test process's own, so that runs side by side never meet.
std::string Name(const char* what) {
  return "zelkit-test-" + std::to_string(::getpid()) + "-" + what;
}

// Runs `action` in a child process as the user nobody and returns what it wrote back, one
// character: the other local user of the attacks below.
char AsAnotherUser(const std::function<char()>& action) {
  int channel[2];
  if (::pipe(channel) != 0) return '?';
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    char result = 'r';  // could not give up root
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
      result = action();
    if (::write(channel[1], &result, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  ::close(channel[1]);
  char result = '?';
  if (::read(channel[0], &result, 1) != 1) result = '?';
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return result;
}

TEST(LocalMeeting, EachConnectionIsOneRequestWhileTheListenerLives) {
  const std::string name = Name("requests");
  {
    zk::LocalMeetingListener listener(name);
    ASSERT_TRUE(listener.Valid());
    EXPECT_EQ(listener.AcceptPending().requests, 0);
    EXPECT_TRUE(zk::ConnectToLocalMeeting(name));
    EXPECT_TRUE(zk::ConnectToLocalMeeting(name));
    const zk::LocalMeetingListener::Accepted accepted = listener.AcceptPending();
    EXPECT_EQ(accepted.requests, 2);
    EXPECT_FALSE(accepted.stalled);
    EXPECT_EQ(listener.AcceptPending().requests, 0);
    // One listener per name.
    EXPECT_FALSE(zk::LocalMeetingListener(name).Valid());
  }
  // Gone with its listener: nobody answers, and the name is free again.
  EXPECT_FALSE(zk::ConnectToLocalMeeting(name));
  EXPECT_TRUE(zk::LocalMeetingListener(name).Valid());
}

TEST(LocalMeeting, AListenerKilledOutrightLeavesNothingBehind) {
  const std::string name = Name("killed");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zk::LocalMeetingListener left(name);
    ::raise(left.Valid() ? SIGKILL : SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(zk::ConnectToLocalMeeting(name));
  zk::LocalMeetingListener listener(name);
  ASSERT_TRUE(listener.Valid());
  EXPECT_TRUE(zk::ConnectToLocalMeeting(name));
  EXPECT_EQ(listener.AcceptPending().requests, 1);
}

// The name is in a namespace that every local user shares: each side deals only with the
// user's own processes.
TEST(LocalMeeting, AnotherUserCanNeitherKnockNorPoseAsTheRunningCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string name = Name("users");
  {
    zk::LocalMeetingListener listener(name);
    ASSERT_TRUE(listener.Valid());
    // The connection itself goes through (the name is open to all), but it is no request.
    EXPECT_EQ(AsAnotherUser([&] { return zk::ConnectToLocalMeeting(name) ? 'y' : 'n'; }), 'n');
    EXPECT_EQ(listener.AcceptPending().requests, 0);
  }
  // Another user listening first under the name is nobody a start may give way to.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t impostor = ::fork();
  ASSERT_GE(impostor, 0);
  if (impostor == 0) {
    ::close(ready[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(1);
    zk::LocalMeetingListener listener(name);
    const char ok = listener.Valid() ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');
  EXPECT_FALSE(zk::ConnectToLocalMeeting(name));
  ::kill(impostor, SIGKILL);
  ::waitpid(impostor, nullptr, 0);
}

// A listener that takes nothing (its queue full) keeps no start waiting in connect, and one that
// has no descriptor left to take a connection says so: whoever watches it must wait instead of
// being woken again at once.
TEST(LocalMeeting, AListenerThatCannotTakeConnectionsHoldsNobody) {
  const std::string name = Name("stalled");
  zk::LocalMeetingListener listener(name);
  ASSERT_TRUE(listener.Valid());
  int knocks = 0;
  while (zk::ConnectToLocalMeeting(name) && knocks < 100) ++knocks;
  EXPECT_LT(knocks, 100);  // the queue filled up, and the next knock returned at once

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest descriptor number that is free now: with that as the limit, nothing more opens.
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  const zk::LocalMeetingListener::Accepted starved = listener.AcceptPending();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(starved.stalled);
  EXPECT_EQ(starved.requests, 0);

  const zk::LocalMeetingListener::Accepted later = listener.AcceptPending();
  EXPECT_FALSE(later.stalled);
  EXPECT_EQ(later.requests, knocks);
}

TEST(LocalMeeting, ANameTooLongForASocketListensNowhere) {
  const std::string name(120, 'x');
  zk::LocalMeetingListener listener(name);
  EXPECT_FALSE(listener.Valid());
  EXPECT_FALSE(zk::ConnectToLocalMeeting(name));
}

}  // namespace
