/*
 * Keeps the interval and enabled flag and leaves the clock to a backend engine made at
 * construction; each setter re-arms it only on a real change, and Fire hands OnTimer to the
 * application's Dispatch.
 */
#include "platform/Timer.h"

#include "platform/Application.h"
#include "platform/Backend.h"

namespace zk {

TTimer::TTimer(TComponent* owner, std::string name, int intervalMs)
    : TComponent(owner, std::move(name)),
      interval_(intervalMs),
      engine_(CurrentBackend().CreateTimerEngine(*this)) {}

TTimer::~TTimer() {
  engine_->Stop();
}

void TTimer::Arm() {
  // An interval of zero or less stops the engine even while enabled.
  if (enabled_ && interval_ > 0)
    engine_->Start(interval_);
  else
    engine_->Stop();
}

void TTimer::SetInterval(int ms) {
  // Leaving the same value alone keeps the phase, since Start would restart the interval.
  if (ms == interval_) return;
  interval_ = ms;
  Arm();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Arm();
}

void TTimer::Fire() {
  if (!enabled_ || !OnTimer) return;
  Application().Dispatch([this] { OnTimer(*this); });
}

}  // namespace zk
