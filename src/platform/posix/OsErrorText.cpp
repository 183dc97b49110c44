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

}  // namespace zk
