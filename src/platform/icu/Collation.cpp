// Text comparison with ICU, as the program's Qt collator compares (the trees without Qt).
#include "platform/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>
#include <string_view>

#include "platform/NameOrder.h"

namespace zk {

namespace {

// The settings of Qt's collator for the Japanese locale: letter case counts, digits compare
// as characters, canonically equivalent texts are equal.
std::unique_ptr<icu::Collator> MakeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("ja"), status));
  if (U_FAILURE(status)) return nullptr;
  collator->setStrength(icu::Collator::TERTIARY);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_OFF, status);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

icu::StringPiece Piece(std::string_view text) {
  return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

int Collate(std::string_view a, std::string_view b) {
  static const std::unique_ptr<icu::Collator> collator = MakeCollator();
  if (!collator) return 0;  // the code points decide
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator->compareUTF8(Piece(a), Piece(b), status);
  return U_FAILURE(status) ? 0 : static_cast<int>(result);
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

}  // namespace

int CompareLocale(std::string_view a, std::string_view b) {
  return CompareNames(a, b, Collate);
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const icu::UnicodeString textA = icu::UnicodeString::fromUTF8(Piece(a));
  const icu::UnicodeString textB = icu::UnicodeString::fromUTF8(Piece(b));
  UErrorCode status = U_ZERO_ERROR;
  return Sign(u_strCaseCompare(textA.getBuffer(), textA.length(), textB.getBuffer(), textB.length(),
                               U_FOLD_CASE_DEFAULT, &status));
}

}  // namespace zk
