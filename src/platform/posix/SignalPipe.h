#pragma once
// SIGTERM, SIGINT and SIGHUP turned into bytes on a pipe: the handler does nothing else, and
// the event loop watches the pipe's reading end and does the work on its own thread.
//
// The first signal asks for the shutdown. Further ones usually belong to the same request and
// are dropped: a session's end sends SIGTERM and SIGHUP at once, and a closed terminal's shell
// and then the kernel each send SIGHUP. A further signal ends the process at once, as it would
// without a handler, only
// - while the shutdown waits on a person (EndAtOnce: its report of a failed save is open), if
//   it comes a burst's time after the first: the kernel may hand the signals of one burst to
//   different threads, and one can come tens of milliseconds late, when the report is open;
// - or when it comes more than the grace period after the first: a shutdown that is still not
//   done by then hangs, and whoever signals again wants it gone.
#include <chrono>

namespace zk {

class SignalPipe {
 public:
  // A second: far more than a burst's signals take to come, and less than anyone takes to
  // read a report before signalling again.
  static constexpr std::chrono::milliseconds kBurst{1000};
  // Five seconds: far more than a save of a few kilobytes takes even on a slow disk, and
  // still soon for a person who presses Ctrl+C again at a program that hangs.
  static constexpr std::chrono::milliseconds kGracePeriod{5000};

  // Takes the three signals over; a pipe that cannot be made leaves them alone (Valid false).
  explicit SignalPipe(std::chrono::milliseconds burst = kBurst,
                      std::chrono::milliseconds grace = kGracePeriod);
  // Gives the signals their default action back.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  bool Valid() const { return pipe_[0] >= 0; }
  // The end to watch for reading.
  int ReadEnd() const { return pipe_[0]; }
  // Empties the pipe after a signal was seen.
  void Drain();
  // While on, any of the three signals ends the process at once, unless it is part of the
  // first one's burst.
  void EndAtOnce(bool on);

 private:
  int pipe_[2] = {-1, -1};
};

}  // namespace zk
