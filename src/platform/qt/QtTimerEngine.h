#pragma once
#include <QTimer>

#include "platform/Timer.h"

namespace zk {

// A precise single-shot-free QTimer. QTimer already keeps the rules: start() restarts the
// interval, and a late event is not repeated to catch up.
//
// Its timeout only queues the event: Qt does not fire a timer again while that timer's own
// handler runs, so a tick that shows a modal box (an error report at an expiry) would stop
// its slot for as long as the box is open, while every other slot counts on in the box's
// event loop. A queued event still waiting when the timer is stopped or re-armed is dropped.
class QtTimerEngine : public TimerEngine {
 public:
  explicit QtTimerEngine(TTimer& timer) {
    qtimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&qtimer_, &QTimer::timeout, &qtimer_, [this, &timer] {
      QMetaObject::invokeMethod(
          &qtimer_,
          [this, &timer, armed = armed_] {
            if (armed == armed_) timer.Fire();
          },
          Qt::QueuedConnection);
    });
  }
  void Start(int intervalMs) override {
    ++armed_;
    qtimer_.start(intervalMs);
  }
  void Stop() override {
    ++armed_;
    qtimer_.stop();
  }

 private:
  QTimer qtimer_;
  unsigned armed_ = 0;  // counts Start and Stop calls
};

}  // namespace zk
