#include "platform/posix/SignalPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace zk {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Shared with the handler, which may run on any thread: lock-free, so safe to touch there.
std::atomic<int> signalWriteFd{-1};
std::atomic<bool> endAtOnce{false};
// When the first signal came, on the monotonic clock; 0 before it.
std::atomic<std::int64_t> firstSignalAtMs{0};
std::atomic<std::int64_t> burstMs{0};
std::atomic<std::int64_t> graceMs{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);

// clock_gettime is async-signal-safe. Never 0, which means "no signal yet".
std::int64_t MonotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::max<std::int64_t>(1, std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000);
}

// The signal's own action: the settings file is only ever replaced whole, so it stays as the
// last save left it.
void EndBy(int number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  raise(number);  // blocked while the handler runs: it ends the process when the handler returns
}

// Only async-signal-safe work here: a full pipe already holds a pending request. Two threads
// may take two signals at once: one of them is the first.
void OnSignal(int number) {
  const std::int64_t now = MonotonicMs();
  const bool waitsOnAPerson = endAtOnce;
  std::int64_t first = 0;
  if (!waitsOnAPerson && firstSignalAtMs.compare_exchange_strong(first, now)) {
    const int savedErrno = errno;
    const char byte = 1;
    if (signalWriteFd >= 0) {
      const ssize_t written = ::write(signalWriteFd, &byte, 1);
      (void)written;
    }
    errno = savedErrno;
    return;
  }
  if (waitsOnAPerson) first = firstSignalAtMs;
  const std::int64_t since = now - first;  // as good as for ever when this is the first
  if ((waitsOnAPerson && since >= burstMs) || since >= graceMs) EndBy(number);
  // Otherwise the same request as the first signal's.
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

SignalPipe::SignalPipe(std::chrono::milliseconds burst, std::chrono::milliseconds grace) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  signalWriteFd = pipe_[1];
  firstSignalAtMs = 0;
  endAtOnce = false;
  burstMs = burst.count();
  graceMs = grace.count();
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

void SignalPipe::EndAtOnce(bool on) {
  endAtOnce = on;
}

}  // namespace zk
