#pragma once
// The system's text for an error, as it goes into the settings file's messages.
#include <string>

namespace zk {

// The text for `error` (errno), in the user's language when the system gives it as UTF-8,
// without the blanks, control characters and full stops at its end.
std::string OsErrorText(int error);

// `text` without the blanks, control characters and full stops at its end.
std::string WithoutTrailingStops(std::string text);

}  // namespace zk
