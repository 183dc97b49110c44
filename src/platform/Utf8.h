#pragma once
// Strict UTF-8 check for text read from files.
#include <string_view>

namespace zk {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF and no sequence cut short.
bool IsValidUtf8(std::string_view bytes);

}  // namespace zk
