#pragma once
// What the drivers of the real Qt backend share: Qt's event loop run on the monotonic clock.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

#include "contract/BackendDriver.h"

namespace zk::contract {

class QtLoopDriver : public BackendDriver {
 public:
  // `patience`: how long Eventually waits for a condition that comes from outside the process.
  explicit QtLoopDriver(std::chrono::milliseconds patience) : patience_(patience) {
    clock_.start();
  }

  std::int64_t NowMs() override { return clock_.elapsed(); }
  void Wait(int ms) override {
    const qint64 until = clock_.elapsed() + ms;
    while (clock_.elapsed() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  void Stall(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool Eventually(const std::function<bool()>& condition) override {
    QDeadlineTimer deadline(patience_);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // A busy machine runs the event loop late now and then; a timer is never early.
  Tolerance TimerTolerance() override { return {5, 200}; }

 private:
  std::chrono::milliseconds patience_;
  QElapsedTimer clock_;
};

}  // namespace zk::contract
