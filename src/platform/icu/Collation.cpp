// Locale-aware text comparison with ICU.
#include "platform/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <compare>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace zk {

namespace {

// Hyphens, dashes and apostrophes: the desktop comparison on Windows gives them no weight at
// the first three levels (letters, accents, case), so "co-op" sorts beside "coop" and "ab"
// before "a-c". They tell two names apart only where nothing else does, in this order.
// ICU's "shifted" handling would do the same for every punctuation mark, the "." among them,
// and tailoring the collator instead costs seconds for the Japanese locale's rules.
constexpr std::u16string_view kLittleWeight =
    u"'\uFF07-\uFF0D\uFE63\u2212\u2010\u2011\u2012\u2013\u2014\uFE58\u2015\u301C";

// ICU maps the C and POSIX locales to en_US_POSIX, whose collation is plain code-point
// order; a desktop user expects the ordinary (root) order there.
icu::Locale CollationLocale() {
  const icu::Locale& user = icu::Locale::getDefault();
  const char* name = user.getName();
  const bool posix = name == nullptr || *name == '\0' ||
                     std::strcmp(user.getVariant(), "POSIX") == 0 ||
                     std::strcmp(user.getLanguage(), "c") == 0;
  return posix ? icu::Locale::getRoot() : user;
}

std::unique_ptr<icu::Collator> MakeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(CollationLocale(), status));
  if (U_FAILURE(status)) return nullptr;
  collator->setStrength(icu::Collator::TERTIARY);                    // letter case is significant
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_OFF, status);  // digits as characters
  return collator;
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

icu::UnicodeString FromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// A text without its hyphens, dashes and apostrophes, and where they stood: one rank per
// character (0 for the others, 1 and up in the order above), without the trailing zeros.
struct Split {
  icu::UnicodeString rest;
  std::vector<int> ranks;
};

Split SplitLittleWeight(const icu::UnicodeString& text) {
  Split split;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text.charAt(i);
    const size_t at = kLittleWeight.find(c);
    if (at == std::u16string_view::npos) {
      split.rest.append(c);
      split.ranks.push_back(0);
    } else {
      split.ranks.push_back(static_cast<int>(at) + 1);
    }
  }
  while (!split.ranks.empty() && split.ranks.back() == 0) split.ranks.pop_back();
  return split;
}

bool HasLittleWeight(std::string_view utf8) {
  // ASCII ones by their byte; the others all begin with E2, E3 or EF in UTF-8.
  return utf8.find_first_of("'-\xE2\xE3\xEF") != std::string_view::npos;
}

}  // namespace

int CompareLocale(std::string_view a, std::string_view b) {
  static const std::unique_ptr<icu::Collator> collator = MakeCollator();
  if (!collator) return Sign(a.compare(b));
  UErrorCode status = U_ZERO_ERROR;
  if (!HasLittleWeight(a) && !HasLittleWeight(b)) {
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return U_FAILURE(status) ? Sign(a.compare(b)) : static_cast<int>(result);
  }
  const Split sa = SplitLittleWeight(FromUtf8(a)), sb = SplitLittleWeight(FromUtf8(b));
  const UCollationResult result = collator->compare(sa.rest, sb.rest, status);
  if (U_FAILURE(status)) return Sign(a.compare(b));
  if (result != UCOL_EQUAL) return static_cast<int>(result);
  // The first place where they differ decides: a name without one there comes first, and
  // between two of them the order above.
  const auto order = std::lexicographical_compare_three_way(sa.ranks.begin(), sa.ranks.end(),
                                                            sb.ranks.begin(), sb.ranks.end());
  return (order > 0) - (order < 0);
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const icu::UnicodeString textA = FromUtf8(a);
  const icu::UnicodeString textB = FromUtf8(b);
  UErrorCode status = U_ZERO_ERROR;
  return Sign(u_strCaseCompare(textA.getBuffer(), textA.length(), textB.getBuffer(), textB.length(),
                               U_FOLD_CASE_DEFAULT, &status));
}

}  // namespace zk
