// The part of the OS error texts that is the same on every system.
#include "platform/OsErrorText.h"

namespace zk {

std::string WithoutTrailingStops(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > 0x20 && last != 0x7F && last != '.') break;
    text.pop_back();
  }
  return text;
}

}  // namespace zk
