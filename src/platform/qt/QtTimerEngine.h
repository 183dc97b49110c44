#pragma once
#include <QTimer>

#include "platform/Timer.h"

namespace zk {

// A precise single-shot-free QTimer. QTimer already keeps the rules: start() restarts the
// interval, and a late event is not repeated to catch up.
class QtTimerEngine : public TimerEngine {
 public:
  explicit QtTimerEngine(TTimer& timer) {
    qtimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&qtimer_, &QTimer::timeout, [&timer] { timer.Fire(); });
  }
  void Start(int intervalMs) override { qtimer_.start(intervalMs); }
  void Stop() override { qtimer_.stop(); }

 private:
  QTimer qtimer_;
};

}  // namespace zk
