#pragma once
// The one error type that the program's own code raises. Its message is UTF-8 text; the
// backend that dispatched the failing handler shows it with the standard error report.
#include <stdexcept>
#include <string>

namespace zk {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace zk
