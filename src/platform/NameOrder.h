#pragma once
// The rules that the Linux collations add to their collator's order of names.
#include <string_view>

namespace zk {

// Compares two UTF-8 names by `collate` (a collator's comparison: <0, 0 or >0), except that
// hyphens, dashes and apostrophes weigh least, as in the desktop comparison on Windows: they
// are left out first, so "co-op" sorts beside "coop" and "ab" before "a-c", and tell two names
// apart only where nothing else does. Where the collator sees no difference (a katakana and a
// hiragana, a full-width and a plain letter), the code points decide before those marks do:
// two different names never compare equal, so a list comes out in one order whatever order it
// was read in.
int CompareNames(std::string_view a, std::string_view b,
                 int (*collate)(std::string_view, std::string_view));

}  // namespace zk
