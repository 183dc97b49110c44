// Real Qt timers keep the same rules as the virtual clock: first event one interval after
// enabling, re-enabling keeps the phase, a new interval restarts it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/Timer.h"
#include "platform/qt/QtBackend.h"

namespace zk {
namespace {

class QtTimerTest : public ::testing::Test {
 protected:
  QtTimerTest() { SetBackend(&backend_); }
  ~QtTimerTest() override { SetBackend(nullptr); }
  // Runs the event loop until `until` ms have passed on the monotonic clock.
  void RunUntil(qint64 until) {
    while (clock_.elapsed() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QtBackend backend_;
  TComponent owner_{nullptr, "owner"};
  QElapsedTimer clock_;
  std::vector<qint64> fired_;
};

TEST_F(QtTimerTest, KeepsPhaseOnReEnableAndRestartsOnANewInterval) {
  TTimer* t = owner_.Make<TTimer>("tm", 400);
  t->OnTimer = [&](TTimer&) { fired_.push_back(clock_.elapsed()); };
  clock_.start();
  t->SetEnabled(true);
  RunUntil(250);
  EXPECT_TRUE(fired_.empty()) << "no event before one full interval";
  t->SetEnabled(true);  // keeps the phase: next event near 400, not 650
  RunUntil(600);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_LT(fired_[0], 560);
  t->SetInterval(400);   // the same interval changes nothing
  t->SetInterval(1000);  // a new one restarts from now (~600): next event near 1600
  RunUntil(1400);
  EXPECT_EQ(fired_.size(), 1u);
  RunUntil(1900);
  ASSERT_EQ(fired_.size(), 2u);
  EXPECT_GE(fired_[1], 1550);
  t->SetEnabled(false);
  RunUntil(2800);
  EXPECT_EQ(fired_.size(), 2u);
}

}  // namespace
}  // namespace zk
