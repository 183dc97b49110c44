// Termination signals in a row, on real signals in a child process: which are the first one's
// request and which end the process at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/posix/SignalPipe.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kGrace = 200ms;

enum class Report { None, Open, Answered };

struct Case {
  const char* what;
  std::vector<int> first;  // before the shutdown waits on anything
  bool afterTheGrace;      // the further signal comes once the grace period is over
  Report report;           // the shutdown's report of a failed save
  int further;
  bool ends;  // the further signal ends the process; otherwise it is the same request
};

const Case kCases[] = {
    {"SIGTERM, then SIGHUP at once", {SIGTERM}, false, Report::None, SIGHUP, false},
    {"SIGHUP, then SIGHUP at once", {SIGHUP}, false, Report::None, SIGHUP, false},
    {"SIGINT, then SIGTERM at once", {SIGINT}, false, Report::None, SIGTERM, false},
    {"SIGTERM and SIGHUP, then SIGTERM after the grace",
     {SIGTERM, SIGHUP},
     true,
     Report::None,
     SIGTERM,
     true},
    {"SIGTERM, then SIGHUP while the report waits", {SIGTERM}, false, Report::Open, SIGHUP, true},
    {"no signal, then SIGINT while the report waits", {}, false, Report::Open, SIGINT, true},
    {"SIGTERM, then SIGTERM once the report was answered",
     {SIGTERM},
     false,
     Report::Answered,
     SIGTERM,
     false},
};

// The scenario of one case, in the death test's child: it ends by the further signal, or with
// 0 when exactly one request is in the pipe.
[[noreturn]] void SendSignalsOf(const Case& c) {
  zk::SignalPipe pipe(kGrace);
  for (int number : c.first) std::raise(number);
  if (c.afterTheGrace) std::this_thread::sleep_for(kGrace + 50ms);
  if (c.report != Report::None) pipe.EndAtOnce(true);
  if (c.report == Report::Answered) pipe.EndAtOnce(false);
  std::raise(c.further);
  char bytes[8];
  const ssize_t requests = ::read(pipe.ReadEnd(), bytes, sizeof bytes);
  std::_Exit(requests == 1 ? 0 : 100 + static_cast<int>(requests));
}

TEST(SignalPipeDeathTest, AFurtherSignalEndsTheProcessOnlyWhenLateOrWhileTheReportWaits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.ends)
      EXPECT_EXIT(SendSignalsOf(c), testing::KilledBySignal(c.further), "");
    else
      EXPECT_EXIT(SendSignalsOf(c), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
