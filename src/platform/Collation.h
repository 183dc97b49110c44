#pragma once
// Text comparison for the user's default locale.
#include <string_view>

namespace zk {

// Locale-aware comparison (ICU collator of the user's default locale; the root collation
// under the C/POSIX locales). Letter case is significant; digits compare as characters;
// hyphens, dashes and apostrophes count only where nothing else tells two texts apart, as in
// the desktop comparison on Windows. Returns <0, 0 or >0.
int CompareLocale(std::string_view a, std::string_view b);

// Comparison that ignores letter case (Unicode simple case folding). Returns <0, 0 or >0.
int CompareIgnoreCase(std::string_view a, std::string_view b);

}  // namespace zk
