#pragma once
// Text comparison of names: in Japanese order on Linux (Qt's collator; ICU in the trees
// without Qt), in the order of the user's language on Windows.
#include <string_view>

namespace zk {

// Locale-aware comparison. Letter case is significant; digits compare as characters; hyphens,
// dashes and apostrophes count only where nothing else tells two texts apart, as in the
// desktop comparison on Windows. Returns <0, 0 or >0.
int CompareLocale(std::string_view a, std::string_view b);

// Comparison that ignores letter case (Unicode simple case folding). Returns <0, 0 or >0.
int CompareIgnoreCase(std::string_view a, std::string_view b);

}  // namespace zk
