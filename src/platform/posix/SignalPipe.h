#pragma once
// SIGTERM, SIGINT and SIGHUP turned into bytes on a pipe: the handler does nothing else, and
// the event loop watches the pipe's reading end and does the work on its own thread. The
// first signal asks for the shutdown; any further one ends the process at once, as the signal
// would without a handler, whatever the shutdown is waiting for.
namespace zk {

class SignalPipe {
 public:
  // Takes the three signals over; a pipe that cannot be made leaves them alone (Valid false).
  SignalPipe();
  // Gives the signals their default action back.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  bool Valid() const { return pipe_[0] >= 0; }
  // The end to watch for reading.
  int ReadEnd() const { return pipe_[0]; }
  // Empties the pipe after a signal was seen.
  void Drain();

 private:
  int pipe_[2] = {-1, -1};
};

}  // namespace zk
