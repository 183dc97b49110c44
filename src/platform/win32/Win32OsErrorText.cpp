// The system's own text for an error code (GetLastError), in the user's language.
#include "platform/OsErrorText.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Text.h"

namespace zk {

std::string OsErrorText(int error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length ? win32::Utf8(std::wstring_view(buffer, length)) : std::string();
  if (buffer) ::LocalFree(buffer);
  return WithoutTrailingStops(std::move(text));
}

}  // namespace zk
