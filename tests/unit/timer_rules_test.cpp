// The rules every timer keeps, on the virtual clock.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Timer.h"
#include "platform/headless/HeadlessBackend.h"

namespace zk {
namespace {

// Installs the headless backend for the whole test; the destructor body removes it before the
// members are destroyed, so the timers in `owner_` outlive its removal.
class TimerRulesTest : public ::testing::Test {
 protected:
  TimerRulesTest() { SetBackend(&backend_); }
  ~TimerRulesTest() override { SetBackend(nullptr); }
  // Each timer gets its own list in `fires_`. The handler keeps the index, not a reference, since
  // a later emplace_back may move the lists.
  TTimer& NewTimer(int interval) {
    auto* t = owner_.Make<TTimer>("tm" + std::to_string(fires_.size()), interval);
    fires_.emplace_back();
    t->OnTimer = [this, i = fires_.size() - 1](TTimer&) {
      // The virtual clock's time at each event, so the tests can compare exact times.
      fires_[i].push_back(backend_.clock.Now());
    };
    return *t;
  }
  HeadlessBackend backend_;
  TComponent owner_{nullptr, "owner"};
  std::vector<std::vector<std::int64_t>> fires_;
};

// Enabled at 250 with an interval of 1000: the events come at 1250, 2250 and 3250, not at 1000.
TEST_F(TimerRulesTest, FirstEventComesOneFullIntervalAfterEnabling) {
  TTimer& t = NewTimer(1000);
  backend_.clock.Advance(250);
  t.SetEnabled(true);
  backend_.clock.Advance(3000);
  EXPECT_EQ(fires_[0], (std::vector<std::int64_t>{1250, 2250, 3250}));
}

// The second SetEnabled(true) at 600 does not restart the count: the event comes at 1000, not at
// 1600, and the clock stops at 1200 before a second one.
TEST_F(TimerRulesTest, EnablingAnEnabledTimerKeepsItsPhase) {
  TTimer& t = NewTimer(1000);
  t.SetEnabled(true);
  backend_.clock.Advance(600);
  t.SetEnabled(true);
  backend_.clock.Advance(600);
  EXPECT_EQ(fires_[0], std::vector<std::int64_t>{1000});
}

// At 13 the interval becomes 200 and counts from then: 13 + 200 = 213, then 413; the unchanged
// interval set at 5 left the event at 10.
TEST_F(TimerRulesTest, NewIntervalWhileEnabledRestartsSameIntervalChangesNothing) {
  TTimer& t = NewTimer(10);
  t.SetEnabled(true);
  backend_.clock.Advance(5);
  t.SetInterval(10);  // same: keeps the phase
  backend_.clock.Advance(5);
  EXPECT_EQ(fires_[0], std::vector<std::int64_t>{10});
  backend_.clock.Advance(3);
  t.SetInterval(200);  // new: restarts from now
  backend_.clock.Advance(400);
  EXPECT_EQ(fires_[0], (std::vector<std::int64_t>{10, 213, 413}));
}

// `a` fires at 100, then is disabled at 150 and stays silent; `b`, with an interval of 0, never
// fires though enabled.
TEST_F(TimerRulesTest, DisabledTimerAndZeroIntervalFireNothing) {
  TTimer& a = NewTimer(100);
  TTimer& b = NewTimer(0);
  a.SetEnabled(true);
  b.SetEnabled(true);
  backend_.clock.Advance(150);
  a.SetEnabled(false);
  backend_.clock.Advance(1000);
  EXPECT_EQ(fires_[0], std::vector<std::int64_t>{100});
  EXPECT_TRUE(fires_[1].empty());
}

// At 600 both timers are due; `a`, made and enabled first, comes before `b`.
TEST_F(TimerRulesTest, EventsOfSeveralTimersComeInTimeOrder) {
  std::vector<std::string> order;
  TTimer& a = NewTimer(300);
  TTimer& b = NewTimer(200);
  // These handlers replace the recorders from NewTimer, so `fires_` stays empty here.
  a.OnTimer = [&](TTimer&) { order.push_back("a" + std::to_string(backend_.clock.Now())); };
  b.OnTimer = [&](TTimer&) { order.push_back("b" + std::to_string(backend_.clock.Now())); };
  a.SetEnabled(true);
  b.SetEnabled(true);
  backend_.clock.Advance(600);
  EXPECT_EQ(order, (std::vector<std::string>{"b200", "a300", "b400", "a600", "b600"}));
}

// The exception does not leave the clock's Advance: it becomes an error message with a full stop
// added, and the timer still fires at 100, 200 and 300.
TEST_F(TimerRulesTest, AnErrorInAHandlerIsReportedAndTheTimerGoesOn) {
  TTimer& t = NewTimer(100);
  int calls = 0;
  t.OnTimer = [&](TTimer&) {
    ++calls;
    throw Exception("boom");
  };
  t.SetEnabled(true);
  backend_.clock.Advance(300);
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(backend_.messages.size(), 3u);
  EXPECT_EQ(backend_.messages[0].text, "boom.");
  EXPECT_EQ(backend_.messages[0].icon, MessageIcon::Error);
}

}  // namespace
}  // namespace zk
