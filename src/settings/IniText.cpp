#include "settings/IniText.h"

#include "platform/Utf8.h"

namespace zk {
namespace {

// Every code up to U+0020 and U+007F is one byte in UTF-8, and no byte of a longer sequence
// falls in that range: looking at bytes is looking at characters.
bool IsTrimmed(unsigned char c) {
  return c <= 0x20;
}

bool HoldsOneLine(std::string_view text) {
  return IsValidUtf8(text) && text.find_first_of("\r\n") == std::string_view::npos;
}

bool HoldsOneLineUntrimmed(std::string_view text) {
  if (!HoldsOneLine(text)) return false;
  return text.empty() || (!IsTrimmed(static_cast<unsigned char>(text.front())) &&
                          !IsTrimmed(static_cast<unsigned char>(text.back())));
}

// The value as the reader gives it back.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsTrimmed(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

bool FitsAsValue(std::string_view value) {
  return HoldsOneLine(value);
}

bool ReadsBackAsSectionName(std::string_view name) {
  return HoldsOneLineUntrimmed(name);
}

bool ReadsBackAsKeyLine(std::string_view key, std::string_view value) {
  if (key.find('=') != std::string_view::npos || key.starts_with(';')) return false;
  if (!HoldsOneLineUntrimmed(key) || !FitsAsValue(value)) return false;
  // "[" at the start reads as a section header only when the trimmed line ends with "]".
  const std::string_view kept = Trimmed(value);
  const bool endsWithBracket = !kept.empty() && kept.back() == ']';
  return !(key.starts_with('[') && endsWithBracket);
}

std::optional<LineTheFileCannotHold> FirstLineTheFileCannotHold(const IniImage& image) {
  for (const IniSection& section : image.Sections()) {
    if (!ReadsBackAsSectionName(section.name)) return LineTheFileCannotHold{section.name, ""};
    for (const IniLine& line : section.lines) {
      if (line.isKeyLine && !ReadsBackAsKeyLine(line.key, line.text))
        return LineTheFileCannotHold{section.name, line.key};
    }
  }
  return std::nullopt;
}

bool IsStorableName(std::string_view name) {
  if (!IsValidUtf8(name)) return false;
  for (const char c : name) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) return false;
  }
  return true;
}

bool IsPlainName(std::string_view name) {
  return IsStorableName(name) && !name.starts_with(' ') && !name.ends_with(' ');
}

}  // namespace zk
