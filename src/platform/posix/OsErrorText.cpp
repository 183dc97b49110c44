#include "platform/OsErrorText.h"

#include <cstring>

#include "platform/Utf8.h"

namespace zk {

std::string OsErrorText(int error) {
  char buffer[256];
  std::string text = strerror_r(error, buffer, sizeof buffer);
  // A legacy locale encoding would not survive in a UTF-8 message: fall back to the untranslated
  // text then.
  if (!IsValidUtf8(text)) {
    const char* plain = strerrordesc_np(error);
    text = plain != nullptr ? plain : "";
  }
  return WithoutTrailingStops(std::move(text));
}

std::string WithoutTrailingStops(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > 0x20 && last != 0x7F && last != '.') break;
    text.pop_back();
  }
  return text;
}

}  // namespace zk
