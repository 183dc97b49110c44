/*
 * Turns SIGTERM, SIGINT and SIGHUP into one call of the shutdown callback on the Qt event loop.
 * The handler only writes a byte to a non-blocking pipe. A QSocketNotifier on the read end drains
 * the pipe and calls shutdown_ the first time.
 */
#include "app/ShutdownSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace zk {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Shared with the handler; it is -1 while no pipe is set, so that a signal then writes nowhere.
volatile std::sig_atomic_t signalWriteFd = -1;

// Only async-signal-safe work here: a full pipe already holds a pending request.
void OnSignal(int) {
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
  sigemptyset(&action.sa_mask);
  // Interrupted system calls carry on, so that no file operation fails with EINTR.
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void()> shutdown) : shutdown_(std::move(shutdown)) {
  // If the pipe cannot be made, no handler is installed and the signals keep their default action.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalWriteFd = pipe_[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char drained[64];
    // Drains every pending byte, so that several signals wake the loop only once.
    while (::read(pipe_[0], drained, sizeof drained) > 0) {
    }
    // Only the first signal shuts down; later ones stop here.
    if (requested_) return;
    requested_ = true;
    shutdown_();
  });
  SetHandler(OnSignal);
}

ShutdownSignals::~ShutdownSignals() {
  if (pipe_[0] < 0) return;
  // The handlers go back to the default before the pipe closes, so that no signal writes into a
  // closed descriptor.
  SetHandler(SIG_DFL);
  signalWriteFd = -1;
  notifier_.reset();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

}  // namespace zk
