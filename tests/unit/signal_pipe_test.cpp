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

constexpr auto kBurst = 100ms;
constexpr auto kGrace = 300ms;

enum class Report { None, Open, Answered };
enum class Later { No, PastTheBurst, PastTheGrace };

struct Case {
  const char* what;
  std::vector<int> first;  // at once, before the shutdown waits on anything
  Later later;             // when the further signal comes after the first
  Report report;           // the shutdown's report of a failed save
  int further;
  bool ends;  // the further signal ends the process; otherwise it is the same request
};

const Case kCases[] = {
    {"SIGTERM, then SIGHUP at once", {SIGTERM}, Later::No, Report::None, SIGHUP, false},
    {"SIGHUP, then SIGHUP at once", {SIGHUP}, Later::No, Report::None, SIGHUP, false},
    {"SIGINT, then SIGTERM at once", {SIGINT}, Later::No, Report::None, SIGTERM, false},
    {"SIGTERM, then SIGHUP past the burst",
     {SIGTERM},
     Later::PastTheBurst,
     Report::None,
     SIGHUP,
     false},
    {"SIGTERM and SIGHUP, then SIGTERM past the grace",
     {SIGTERM, SIGHUP},
     Later::PastTheGrace,
     Report::None,
     SIGTERM,
     true},
    {"SIGTERM, then SIGHUP of its burst while the report waits",
     {SIGTERM},
     Later::No,
     Report::Open,
     SIGHUP,
     false},
    {"SIGTERM, then SIGHUP past the burst while the report waits",
     {SIGTERM},
     Later::PastTheBurst,
     Report::Open,
     SIGHUP,
     true},
    {"no signal, then SIGINT while the report waits", {}, Later::No, Report::Open, SIGINT, true},
    {"SIGTERM, then SIGTERM past the burst once the report was answered",
     {SIGTERM},
     Later::PastTheBurst,
     Report::Answered,
     SIGTERM,
     false},
};

// The scenario of one case, in the death test's child: it ends by the further signal, or with
// 0 when exactly one request is in the pipe.
[[noreturn]] void SendSignalsOf(const Case& c) {
  zk::SignalPipe pipe(kBurst, kGrace);
  for (int number : c.first) std::raise(number);
  if (c.later == Later::PastTheBurst) std::this_thread::sleep_for(kBurst + 50ms);
  if (c.later == Later::PastTheGrace) std::this_thread::sleep_for(kGrace + 50ms);
  if (c.report != Report::None) pipe.EndAtOnce(true);
  if (c.report == Report::Answered) pipe.EndAtOnce(false);
  std::raise(c.further);
  char bytes[8];
  const ssize_t requests = ::read(pipe.ReadEnd(), bytes, sizeof bytes);
  std::_Exit(requests == 1 ? 0 : 100 + static_cast<int>(requests));
}

TEST(SignalPipeDeathTest, AFurtherSignalEndsTheProcessOnlyPastTheGraceOrWhileTheReportWaits) {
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
