/*
 * Turns settings-file bytes into ordered sections of key lines and bare lines, answers
 * case-insensitive lookups and replacements on them, and writes them back as bytes. Parse strips a
 * byte-order mark, rejects invalid UTF-8, then trims each line and sorts it into header, comment,
 * key line or bare line. Serialize always writes the mark and CR LF endings, so a file that is
 * parsed and written again loses its comments and blank lines and gets those line ends.
 */
#include "settings/IniImage.h"

#include "platform/Collation.h"
#include "platform/Exception.h"
#include "platform/Utf8.h"

namespace zk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr const char* kMappingError =
    "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません";

// Every character up to U+0020 is one byte in UTF-8, so trimming bytes trims characters;
// wider blanks such as U+3000 stay.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// Splits at CR LF, lone LF and lone CR. Empty pieces are dropped by the caller anyway, so a
// CR LF pair may just as well count as two line ends here.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine onLine) {
  while (!text.empty()) {
    // The result is npos when no line end remains: substr then takes the rest and the loop stops.
    // For "a\r\nb" the pieces are "a", "" and "b".
    const size_t end = text.find_first_of("\r\n");
    onLine(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return CompareIgnoreCase(a, b) == 0;
}

IniImage IniImage::Parse(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  if (!IsValidUtf8(bytes)) throw Exception(kMappingError);

  IniImage image;
  ForEachLine(bytes, [&image](std::string_view raw) {
    const std::string_view line = Trim(raw);
    // Comments and blank lines are dropped here, so Serialize never writes them back.
    if (line.empty() || line.front() == ';') return;
    // A header needs both brackets on the trimmed line; "[x" alone falls through and becomes a
    // bare or key line.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      image.sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
      return;
    }
    // Lines before the first header have no section to belong to and are lost.
    if (image.sections_.empty()) return;
    IniLine entry;
    // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c".
    if (const size_t equals = line.find('='); equals != std::string_view::npos) {
      entry.isKeyLine = true;
      entry.key = Trim(line.substr(0, equals));
      entry.text = Trim(line.substr(equals + 1));
    } else {
      entry.text = line;
    }
    image.sections_.back().lines.push_back(std::move(entry));
  });
  return image;
}

size_t IniImage::SectionIndex(std::string_view name) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    // With duplicate section names, only the first is ever found by Value or SetValue.
    if (SameNameIgnoringCase(sections_[i].name, name)) return i;
  }
  return kNoSection;
}

std::optional<std::string> IniImage::Value(std::string_view section, std::string_view key) const {
  const size_t index = SectionIndex(section);
  if (index == kNoSection) return std::nullopt;
  const IniSection* found = &sections_[index];
  for (const IniLine& line : found->lines) {
    if (line.isKeyLine && SameNameIgnoringCase(line.key, key)) return line.text;
  }
  return std::nullopt;
}

void IniImage::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  size_t index = SectionIndex(section);
  if (index == kNoSection) {
    sections_.push_back({std::string(section), {}});
    index = sections_.size() - 1;
  }
  IniSection* found = &sections_[index];
  IniLine replacement{true, std::string(key), std::string(value)};
  for (IniLine& line : found->lines) {
    if (line.isKeyLine && SameNameIgnoringCase(line.key, key)) {
      line = std::move(replacement);
      return;
    }
  }
  found->lines.push_back(std::move(replacement));
}

std::string IniImage::Serialize() const {
  // Even an empty image gives the three mark bytes.
  std::string bytes(kByteOrderMark);
  for (const IniSection& section : sections_) {
    bytes.append("[").append(section.name).append("]").append(kLineEnd);
    for (const IniLine& line : section.lines) {
      // Bare lines come out as their trimmed text alone.
      if (line.isKeyLine) bytes.append(line.key).append("=");
      bytes.append(line.text).append(kLineEnd);
    }
    bytes.append(kLineEnd);
  }
  return bytes;
}

}  // namespace zk
