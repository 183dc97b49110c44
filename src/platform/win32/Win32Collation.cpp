// Text comparison by the user's locale, as Windows itself sorts names.
#include "platform/Collation.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Text.h"

namespace zk {
namespace {

// CompareStringEx and CompareStringOrdinal answer 1, 2 or 3 for less, equal and greater.
int FromWindows(int result) {
  return result == 0 ? 0 : result - CSTR_EQUAL;
}

}  // namespace

int CompareLocale(std::string_view a, std::string_view b) {
  const std::wstring wa = win32::Wide(a), wb = win32::Wide(b);
  // No flags: letter case counts, and digits compare as characters, not as numbers.
  return FromWindows(::CompareStringEx(LOCALE_NAME_USER_DEFAULT, 0, wa.c_str(),
                                       static_cast<int>(wa.size()), wb.c_str(),
                                       static_cast<int>(wb.size()), nullptr, nullptr, 0));
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const std::wstring wa = win32::Wide(a), wb = win32::Wide(b);
  return FromWindows(::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                            static_cast<int>(wb.size()), TRUE));
}

}  // namespace zk
