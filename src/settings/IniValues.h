#pragma once
// Typed reads and writes of settings values: integers by the integer rule, booleans as "1" and
// "0", texts as they stand. A missing key, or a value that is no integer, gives the default.
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/IniImage.h"

namespace zk {

int32_t ReadInteger(const IniImage& image, std::string_view section, std::string_view key,
                    int32_t defaultValue);
// Any integer other than zero is true; no integer at all gives the default.
bool ReadBool(const IniImage& image, std::string_view section, std::string_view key,
              bool defaultValue = false);
// An empty value is an empty text, not the default.
std::string ReadString(const IniImage& image, std::string_view section, std::string_view key,
                       std::string_view defaultValue);

void WriteInteger(IniImage& image, std::string_view section, std::string_view key, int32_t value);
void WriteBool(IniImage& image, std::string_view section, std::string_view key, bool value);
void WriteString(IniImage& image, std::string_view section, std::string_view key,
                 std::string_view value);

}  // namespace zk
