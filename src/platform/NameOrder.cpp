#include "platform/NameOrder.h"

#include <algorithm>
#include <compare>
#include <string>
#include <vector>

namespace zk {

namespace {

// Hyphens, dashes and apostrophes, in the order they tell two names apart. The marks that
// weigh least in names on Windows; a collator's "ignore punctuation" would take every mark,
// the "." among them.
constexpr std::string_view kLittleWeight[] = {
    "'",      "\uFF07", "-",      "\uFF0D", "\uFE63", "\u2212", "\u2010",
    "\u2011", "\u2012", "\u2013", "\u2014", "\uFE58", "\u2015", "\u301C",
};

int Sign(int value) {
  return (value > 0) - (value < 0);
}

bool HasLittleWeight(std::string_view utf8) {
  // ASCII ones by their byte; the others all begin with E2, E3 or EF in UTF-8.
  return utf8.find_first_of("'-\xE2\xE3\xEF") != std::string_view::npos;
}

// The bytes of the character that starts at `at` (a stray byte alone).
size_t CharacterLength(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - at);
}

// A name without its hyphens, dashes and apostrophes, and where they stood: one rank per
// character (0 for the others, 1 and up in the order above), without the trailing zeros.
struct Split {
  std::string rest;
  std::vector<int> ranks;
};

Split SplitLittleWeight(std::string_view text) {
  Split split;
  for (size_t at = 0; at < text.size();) {
    const std::string_view character = text.substr(at, CharacterLength(text, at));
    const auto* mark = std::find(std::begin(kLittleWeight), std::end(kLittleWeight), character);
    if (mark == std::end(kLittleWeight)) {
      split.rest += character;
      split.ranks.push_back(0);
    } else {
      split.ranks.push_back(static_cast<int>(mark - std::begin(kLittleWeight)) + 1);
    }
    at += character.size();
  }
  while (!split.ranks.empty() && split.ranks.back() == 0) split.ranks.pop_back();
  return split;
}

int CompareMarks(const Split& a, const Split& b) {
  // The first place where they differ decides: a name without one there comes first, and
  // between two of them the order above.
  const auto order = std::lexicographical_compare_three_way(a.ranks.begin(), a.ranks.end(),
                                                            b.ranks.begin(), b.ranks.end());
  return (order > 0) - (order < 0);
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b,
                 int (*collate)(std::string_view, std::string_view)) {
  // What the collator sees as equal (kinds of kana, widths) still differs in the code points,
  // whose order UTF-8's bytes keep; that comes before the marks, as on Windows.
  const auto compareRests = [collate](std::string_view x, std::string_view y) {
    const int order = Sign(collate(x, y));
    return order != 0 ? order : Sign(x.compare(y));
  };
  if (!HasLittleWeight(a) && !HasLittleWeight(b)) return compareRests(a, b);
  const Split sa = SplitLittleWeight(a), sb = SplitLittleWeight(b);
  const int order = compareRests(sa.rest, sb.rest);
  return order != 0 ? order : CompareMarks(sa, sb);
}

}  // namespace zk
