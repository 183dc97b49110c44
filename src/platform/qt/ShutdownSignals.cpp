/*
 * Watches the signal pipe's read end from the event loop and runs the shutdown once, on the first
 * wake.
 */
#include "platform/qt/ShutdownSignals.h"

namespace zk {

ShutdownSignals::ShutdownSignals(std::function<void()> shutdown) : shutdown_(std::move(shutdown)) {
  if (!pipe_.Valid()) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_.ReadEnd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    // Draining before the check keeps repeated signals from waking the notifier again.
    pipe_.Drain();
    if (requested_) return;
    requested_ = true;
    shutdown_();
  });
}

// The notifier goes before the pipe it watches.
ShutdownSignals::~ShutdownSignals() {
  notifier_.reset();
}

}  // namespace zk
