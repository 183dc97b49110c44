#include "platform/posix/SignalPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace zk {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t signalWriteFd = -1;
volatile std::sig_atomic_t shutdownRequested = 0;

// Only async-signal-safe work here: a full pipe already holds a pending request.
void OnSignal(int number) {
  if (shutdownRequested) {
    // A further signal while the shutdown is under way (it may wait on a box that nobody will
    // ever see): the signal's own action, at once. The settings file is only ever replaced
    // whole, so it stays as the last save left it.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);  // blocked while this handler runs: it ends the process when it returns
    return;
  }
  shutdownRequested = 1;
  const int savedErrno = errno;
  const char byte = 1;
  if (signalWriteFd >= 0) {
    const ssize_t written = ::write(signalWriteFd, &byte, 1);
    (void)written;
  }
  errno = savedErrno;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // One handler at a time, whichever of the three signals comes.
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  // Interrupted system calls carry on, so that no file operation fails with EINTR.
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

}  // namespace

SignalPipe::SignalPipe() {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  signalWriteFd = pipe_[1];
  shutdownRequested = 0;
  SetHandler(OnSignal);
}

SignalPipe::~SignalPipe() {
  if (pipe_[0] < 0) return;
  SetHandler(SIG_DFL);
  signalWriteFd = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void SignalPipe::Drain() {
  char drained[64];
  while (::read(pipe_[0], drained, sizeof drained) > 0) {
  }
}

}  // namespace zk
