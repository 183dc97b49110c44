// Locale-aware text comparison with ICU.
#include "platform/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstring>
#include <memory>

namespace zk {

namespace {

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

}  // namespace

int CompareLocale(std::string_view a, std::string_view b) {
  static const std::unique_ptr<icu::Collator> collator = MakeCollator();
  if (!collator) return Sign(a.compare(b));
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return Sign(a.compare(b));
  return static_cast<int>(result);
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const icu::UnicodeString textA =
      icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  const icu::UnicodeString textB =
      icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  UErrorCode status = U_ZERO_ERROR;
  return Sign(u_strCaseCompare(textA.getBuffer(), textA.length(), textB.getBuffer(), textB.length(),
                               U_FOLD_CASE_DEFAULT, &status));
}

}  // namespace zk
