#pragma once
// Window timers. The rules the program relies on: the first event comes one full interval
// after enabling; enabling an enabled timer keeps its phase; a new interval while enabled
// restarts the interval, the same interval changes nothing; late events do not pile up.
#include <functional>
#include <memory>

#include "platform/Component.h"

namespace zk {

class TTimer;

// The backend's clock for one timer. Start (re)arms it: the next event one interval from now.
class TimerEngine {
 public:
  virtual ~TimerEngine() = default;
  virtual void Start(int intervalMs) = 0;
  virtual void Stop() = 0;
};

class TTimer : public TComponent {
 public:
  TTimer(TComponent* owner, std::string name, int intervalMs = 1000);
  ~TTimer() override;

  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  std::function<void(TTimer& sender)> OnTimer;

  // Called by the engine when an interval has elapsed; runs OnTimer under the error report.
  void Fire();

 private:
  void Arm();
  int interval_;
  bool enabled_ = false;
  std::unique_ptr<TimerEngine> engine_;
};

}  // namespace zk
