// The meeting point through which a later start reaches the running copy: a local socket
// under an abstract name, one request and one reply, on real sockets and processes.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <string>

#include "platform/posix/LocalMeeting.h"

namespace {

using Outcome = zk::MeetingExchange::Outcome;
using std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;
constexpr std::size_t kMax = 16;

// A name of this test process's own, so that runs side by side never meet.
std::string Name(const char* what) {
  return "zelkit-test-" + std::to_string(::getpid()) + "-" + what;
}

// Asks on another thread, as a later start would from its own process.
std::future<zk::MeetingExchange> AskAside(const std::string& name, std::string request,
                                          int waitMs) {
  return std::async(std::launch::async,
                    [=] { return zk::AskAtLocalMeeting(name, request, kMax, waitMs); });
}

// Waits until the listener has a connection and returns the first one.
int NextConnection(zk::LocalMeetingListener& listener) {
  for (int tries = 0; tries < 500; ++tries) {
    zk::LocalMeetingListener::Accepted accepted = listener.AcceptPending();
    if (!accepted.connections.empty()) {
      for (size_t i = 1; i < accepted.connections.size(); ++i) ::close(accepted.connections[i]);
      return accepted.connections[0];
    }
    ::usleep(10000);
  }
  return -1;
}

// Reads the request of a connection, waiting for it to come.
zk::RequestRead ReadWhenThere(int connection, std::string& request, std::size_t max = kMax) {
  for (int tries = 0; tries < 500; ++tries) {
    const zk::RequestRead read = zk::ReadRequest(connection, max, request);
    if (read != zk::RequestRead::NotYet) return read;
    ::usleep(10000);
  }
  return zk::RequestRead::NotYet;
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

TEST(LocalMeeting, EachRequestGetsTheListenersOwnReply) {
  const std::string name = Name("requests");
  {
    zk::LocalMeetingListener listener(name);
    ASSERT_TRUE(listener.Valid());
    EXPECT_TRUE(listener.AcceptPending().connections.empty());
    for (const char* request : {"toggle 3", "come-forward"}) {
      auto asked = AskAside(name, request, 5000);
      const int connection = NextConnection(listener);
      ASSERT_GE(connection, 0);
      std::string got;
      EXPECT_EQ(ReadWhenThere(connection, got), zk::RequestRead::Request);
      EXPECT_EQ(got, request);
      zk::SendReply(connection, "taken");
      const zk::MeetingExchange exchange = asked.get();
      EXPECT_EQ(exchange.outcome, Outcome::Replied);
      EXPECT_EQ(exchange.reply, "taken");
      ::close(connection);
    }
    // One listener per name.
    EXPECT_FALSE(zk::LocalMeetingListener(name).Valid());
  }
  // Gone with its listener: nobody there, and the name is free again.
  EXPECT_EQ(zk::AskAtLocalMeeting(name, "come-forward", kMax, 1000).outcome, Outcome::NobodyThere);
  EXPECT_TRUE(zk::LocalMeetingListener(name).Valid());
}

// The kernel takes a connection for a listener that never looks at it (a frozen program): that
// is no answer. A listener that goes away while a start waits, or that closes the connection
// without a reply, ends the wait at once.
TEST(LocalMeeting, OnlyAReplyIsAnAnswer) {
  const std::string name = Name("silent");
  auto listener = std::make_unique<zk::LocalMeetingListener>(name);
  ASSERT_TRUE(listener->Valid());
  auto started = steady_clock::now();
  EXPECT_EQ(zk::AskAtLocalMeeting(name, "toggle 3", kMax, 300).outcome, Outcome::NoReply);
  EXPECT_GE(steady_clock::now() - started, std::chrono::milliseconds(290));

  // The request of a start that gave up is not carried out afterwards.
  const int abandoned = NextConnection(*listener);
  ASSERT_GE(abandoned, 0);
  std::string got;
  EXPECT_EQ(zk::ReadRequest(abandoned, kMax, got), zk::RequestRead::Refused);
  ::close(abandoned);

  auto asked = AskAside(name, "start 1", 5000);
  const int closed = NextConnection(*listener);
  ASSERT_GE(closed, 0);
  started = steady_clock::now();
  ::close(closed);
  EXPECT_EQ(asked.get().outcome, Outcome::Ended);

  asked = AskAside(name, "stop 2", 5000);
  ::usleep(100000);  // connected and waiting, not yet accepted
  listener.reset();
  EXPECT_EQ(asked.get().outcome, Outcome::Ended);
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(LocalMeeting, ARequestLongerThanAllowedIsRefusedUnread) {
  const std::string name = Name("long");
  zk::LocalMeetingListener listener(name);
  ASSERT_TRUE(listener.Valid());
  struct Case {
    std::string request;
    zk::RequestRead read;
  };
  const Case kCases[] = {{std::string(kMax, 'x'), zk::RequestRead::Request},
                         {std::string(kMax + 1, 'x'), zk::RequestRead::Refused},
                         {std::string(4000, 'x'), zk::RequestRead::Refused}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request.size());
    auto asked = AskAside(name, c.request, 2000);
    const int connection = NextConnection(listener);
    ASSERT_GE(connection, 0);
    std::string got;
    EXPECT_EQ(ReadWhenThere(connection, got), c.read);
    if (c.read == zk::RequestRead::Request) {
      EXPECT_EQ(got, c.request);
    }
    ::close(connection);
    EXPECT_EQ(asked.get().outcome, Outcome::Ended);
  }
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
  EXPECT_EQ(zk::AskAtLocalMeeting(name, "come-forward", kMax, 1000).outcome, Outcome::NobodyThere);
  zk::LocalMeetingListener listener(name);
  EXPECT_TRUE(listener.Valid());
}

// The name is in a namespace that every local user shares: each side deals only with the
// user's own processes.
TEST(LocalMeeting, AnotherUserCanNeitherAskNorPoseAsTheRunningCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string name = Name("users");
  {
    zk::LocalMeetingListener listener(name);
    ASSERT_TRUE(listener.Valid());
    // The connection itself goes through (the name is open to all), but it is no request.
    const char asked = AsAnotherUser([&] {
      const zk::MeetingExchange exchange = zk::AskAtLocalMeeting(name, "toggle 1", kMax, 1000);
      return exchange.outcome == Outcome::Replied ? 'y' : 'n';
    });
    EXPECT_EQ(asked, 'n');
    EXPECT_TRUE(listener.AcceptPending().connections.empty());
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
    for (;;) {
      for (const int fd : listener.AcceptPending().connections) zk::SendReply(fd, "taken");
      ::usleep(10000);
    }
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(zk::AskAtLocalMeeting(name, "come-forward", kMax, 1000).outcome, Outcome::NobodyThere);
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
  int asks = 0;
  const auto started = steady_clock::now();
  while (zk::AskAtLocalMeeting(name, "come-forward", kMax, 0).outcome != Outcome::NobodyThere &&
         asks < 100)
    ++asks;
  EXPECT_LT(asks, 100);  // the queue filled up, and the next start returned at once
  EXPECT_LT(steady_clock::now() - started, std::chrono::seconds(2));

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
  EXPECT_TRUE(starved.connections.empty());

  const zk::LocalMeetingListener::Accepted later = listener.AcceptPending();
  EXPECT_FALSE(later.stalled);
  EXPECT_EQ(later.connections.size(), static_cast<size_t>(asks));
  for (const int fd : later.connections) ::close(fd);
}

TEST(LocalMeeting, ANameTooLongForASocketListensNowhere) {
  const std::string name(120, 'x');
  zk::LocalMeetingListener listener(name);
  EXPECT_FALSE(listener.Valid());
  EXPECT_EQ(zk::AskAtLocalMeeting(name, "come-forward", kMax, 100).outcome, Outcome::NobodyThere);
}

}  // namespace
