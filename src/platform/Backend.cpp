/*
 * Holds the single process-wide backend pointer; asking for it before SetBackend throws
 * std::logic_error.
 */
#include "platform/Backend.h"

#include <stdexcept>

namespace zk {
namespace {
Backend* g_backend = nullptr;
}

Backend& CurrentBackend() {
  if (!g_backend) throw std::logic_error("no backend set");
  return *g_backend;
}

void SetBackend(Backend* backend) {
  g_backend = backend;
}

}  // namespace zk
