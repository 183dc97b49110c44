// Timers: the first event one interval after enabling, the phase kept by enabling again and
// by the same interval, a new interval restarting it, no burst of events after a busy stretch.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "contract/BackendDriver.h"
#include "platform/Timer.h"

namespace zk::contract {
namespace {

class TimerContract : public ContractTest {};

// Long enough that a real event loop's lateness cannot be mistaken for a broken rule.
constexpr int kInterval = 500;

class TimerCase {
 public:
  TimerCase(BackendDriver& driver, TComponent& owner, int interval) : driver_(driver) {
    timer_ = owner.Make<TTimer>("tmCase", interval);
    timer_->OnTimer = [this](TTimer&) { events_.push_back(driver_.NowMs() - start_); };
  }
  TTimer& Timer() { return *timer_; }
  // Times count from here.
  void StartClock() { start_ = driver_.NowMs(); }
  // Lets time pass until `ms` after the start.
  void WaitUntil(std::int64_t ms) {
    const std::int64_t left = start_ + ms - driver_.NowMs();
    if (left > 0) driver_.Wait(static_cast<int>(left));
  }
  std::int64_t Elapsed() { return driver_.NowMs() - start_; }
  const std::vector<std::int64_t>& Events() const { return events_; }

 private:
  BackendDriver& driver_;
  TTimer* timer_ = nullptr;
  std::int64_t start_ = 0;
  std::vector<std::int64_t> events_;
};

// The events came at these times after the start, within the backend's tolerance.
void ExpectEventsAt(const TimerCase& c, const std::vector<std::int64_t>& due, Tolerance t) {
  ASSERT_EQ(c.Events().size(), due.size()) << "events at " << ::testing::PrintToString(c.Events());
  for (size_t k = 0; k < due.size(); ++k) {
    EXPECT_GE(c.Events()[k], due[k] - t.early) << "event " << k;
    EXPECT_LE(c.Events()[k], due[k] + t.late) << "event " << k;
  }
}

TEST_P(TimerContract, FirstEventComesOneIntervalAfterEnablingAndTheNextOnesKeepThePace) {
  TimerCase c(Driver(), owner, kInterval);
  Driver().Wait(kInterval / 2);  // how long the timer existed before does not count
  c.StartClock();
  c.Timer().SetEnabled(true);
  c.WaitUntil(3 * kInterval + kInterval / 2);
  ExpectEventsAt(c, {kInterval, 2 * kInterval, 3 * kInterval}, Driver().TimerTolerance());
}

// Each event is due a whole number of intervals after the start, however long its handler
// takes: a timer that counted the next interval from the end of the last handler would fall
// behind by the handler's time at every event, and a countdown with it.
TEST_P(TimerContract, ARepeatingTimerKeepsToItsStartWhileItsHandlerTakesTime) {
  constexpr int kTicks = 6;
  constexpr int kHandlerTime = kInterval * 3 / 10;
  TimerCase c(Driver(), owner, kInterval);
  c.Timer().OnTimer = [inner = c.Timer().OnTimer, this](TTimer& sender) {
    inner(sender);
    Driver().Stall(kHandlerTime);
  };
  c.StartClock();
  c.Timer().SetEnabled(true);
  c.WaitUntil(kTicks * kInterval + kInterval / 2);
  std::vector<std::int64_t> due;
  for (int k = 1; k <= kTicks; ++k) due.push_back(k * kInterval);
  ExpectEventsAt(c, due, Driver().TimerTolerance());
}

TEST_P(TimerContract, EnablingAnEnabledTimerKeepsItsPhase) {
  TimerCase c(Driver(), owner, kInterval);
  c.StartClock();
  c.Timer().SetEnabled(true);
  c.WaitUntil(kInterval * 6 / 10);
  c.Timer().SetEnabled(true);
  // Restarted, its event would come at 1.6 intervals.
  c.WaitUntil(kInterval * 3 / 2);
  ExpectEventsAt(c, {kInterval}, Driver().TimerTolerance());
}

TEST_P(TimerContract, SettingTheSameIntervalChangesNothing) {
  TimerCase c(Driver(), owner, kInterval);
  c.StartClock();
  c.Timer().SetEnabled(true);
  c.WaitUntil(kInterval * 6 / 10);
  c.Timer().SetInterval(kInterval);
  c.WaitUntil(kInterval * 3 / 2);
  ExpectEventsAt(c, {kInterval}, Driver().TimerTolerance());
}

TEST_P(TimerContract, ANewIntervalRestartsFromNow) {
  constexpr int kLonger = kInterval * 3 / 2;
  TimerCase c(Driver(), owner, kInterval);
  c.StartClock();
  c.Timer().SetEnabled(true);
  c.WaitUntil(kInterval * 4 / 10);
  const std::int64_t changed = c.Elapsed();
  c.Timer().SetInterval(kLonger);
  c.WaitUntil(changed + kLonger + kInterval / 2);
  ExpectEventsAt(c, {changed + kLonger}, Driver().TimerTolerance());
}

TEST_P(TimerContract, ADisabledTimerFiresNoMore) {
  TimerCase c(Driver(), owner, kInterval);
  c.StartClock();
  c.Timer().SetEnabled(true);
  c.WaitUntil(kInterval * 3 / 2);
  c.Timer().SetEnabled(false);
  c.WaitUntil(kInterval * 4);
  ExpectEventsAt(c, {kInterval}, Driver().TimerTolerance());
}

TEST_P(TimerContract, EventsMissedWhileBusyDoNotPileUp) {
  constexpr int kShort = kInterval / 2;
  constexpr int kBusy = kShort * 4 + kShort / 2;
  TimerCase c(Driver(), owner, kShort);
  c.StartClock();
  c.Timer().SetEnabled(true);
  Driver().Stall(kBusy);
  const std::int64_t busyEnd = c.Elapsed();
  c.WaitUntil(busyEnd + 3 * kShort);

  const std::vector<std::int64_t>& events = c.Events();
  ASSERT_FALSE(events.empty());
  // Four events were due during the busy stretch: at most one of them is made up for, and
  // the timer goes on at its pace afterwards.
  for (size_t k = 1; k < events.size(); ++k)
    EXPECT_GE(events[k] - events[k - 1], kShort / 2) << ::testing::PrintToString(events);
  const auto after =
      std::find_if(events.begin(), events.end(), [&](std::int64_t at) { return at >= busyEnd; });
  ASSERT_NE(after, events.end()) << "no event after the busy stretch";
  EXPECT_LE(*after, busyEnd + kShort + Driver().TimerTolerance().late);
  EXPECT_GE(events.end() - after, 2) << "the timer stopped after the busy stretch";
}

ZELKIT_CONTRACT_CASES(TimerContract);

}  // namespace
}  // namespace zk::contract
