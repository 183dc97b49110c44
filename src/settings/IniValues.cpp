/*
 * Turns the image's text values into typed values and back. Integer reads parse with
 * ParseIniInteger and fall back to the caller's default when the key is missing or the parse
 * yields nothing. Booleans reuse the integer path. Every write replaces the value through
 * SetValue.
 */
#include "settings/IniValues.h"

#include "settings/IniInteger.h"

namespace zk {

int32_t ReadInteger(const IniImage& image, std::string_view section, std::string_view key,
                    int32_t defaultValue) {
  const std::optional<std::string> text = image.Value(section, key);
  if (!text) return defaultValue;
  return ParseIniInteger(*text).value_or(defaultValue);
}

bool ReadBool(const IniImage& image, std::string_view section, std::string_view key,
              bool defaultValue) {
  // The default goes in as 1 or 0, so when the key is missing or not an integer it comes back
  // unchanged; a stored "0" gives false.
  return ReadInteger(image, section, key, defaultValue ? 1 : 0) != 0;
}

std::string ReadString(const IniImage& image, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
  return image.Value(section, key).value_or(std::string(defaultValue));
}

void WriteInteger(IniImage& image, std::string_view section, std::string_view key, int32_t value) {
  image.SetValue(section, key, FormatIniInteger(value));
}

void WriteBool(IniImage& image, std::string_view section, std::string_view key, bool value) {
  image.SetValue(section, key, value ? "1" : "0");
}

void WriteString(IniImage& image, std::string_view section, std::string_view key,
                 std::string_view value) {
  image.SetValue(section, key, value);
}

}  // namespace zk
