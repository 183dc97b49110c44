#pragma once
// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C in a terminal, a closed terminal, a logout) end
// the program the way its × button does, so that the window's place and size are saved like
// on any other close. The signal only marks a pipe; the event loop reads it and runs the
// shutdown on the user-interface thread.
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "platform/posix/SignalPipe.h"

namespace zk {

class ShutdownSignals {
 public:
  // From now on the first of the three signals runs `shutdown` from the event loop; further
  // ones are the same request, unless they come late or while EndAtOnce is on (SignalPipe).
  explicit ShutdownSignals(std::function<void()> shutdown);
  ~ShutdownSignals();
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

  // A signal has been taken: the program is to end, even if the main loop has not run yet.
  bool Requested() const { return requested_; }
  // While the shutdown waits on a person, any of the signals ends the program at once, unless
  // it is part of the first one's burst (SignalPipe).
  void EndAtOnce(bool on) { pipe_.EndAtOnce(on); }

 private:
  SignalPipe pipe_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> shutdown_;
  bool requested_ = false;
};

}  // namespace zk
