#pragma once
// Text at the Win32 boundary: the program holds UTF-8, Windows takes and gives UTF-16.
#include <string>
#include <string_view>

namespace zk::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace zk::win32
