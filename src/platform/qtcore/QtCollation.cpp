// Text comparison through Qt's collator. Qt brings the collation data (on Debian through ICU,
// whose library names carry its version); the program binds no version of its own.
#include <QCollator>
#include <QLocale>
#include <QString>

#include "platform/Collation.h"
#include "platform/NameOrder.h"

namespace zk {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The order of the program's language, whatever the desktop's: letter case counts, digits
// compare as characters, punctuation counts.
QCollator MakeCollator() {
  QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
  collator.setCaseSensitivity(Qt::CaseSensitive);
  collator.setNumericMode(false);
  collator.setIgnorePunctuation(false);
  return collator;
}

int Collate(std::string_view a, std::string_view b) {
  static const QCollator collator = MakeCollator();
  return collator.compare(FromUtf8(a), FromUtf8(b));
}

}  // namespace

int CompareLocale(std::string_view a, std::string_view b) {
  return CompareNames(a, b, Collate);
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  const int order = QString::compare(FromUtf8(a), FromUtf8(b), Qt::CaseInsensitive);
  return (order > 0) - (order < 0);
}

}  // namespace zk
