#pragma once
// What the settings file can hold: texts that its reader gives back exactly as they were
// written. The reader rejects bytes that are not UTF-8, ends a line at CR or LF, trims codes up
// to U+0020 at both ends of a line, its key and its value, and splits a key line at its first
// "=".
#include <optional>
#include <string>
#include <string_view>

#include "settings/IniImage.h"

namespace zk {

bool ReadsBackAsValue(std::string_view value);
bool ReadsBackAsSectionName(std::string_view name);
// The whole line "key=value": a key that starts with "[" is fine unless the line ends with "]"
// (as a hand-edited line read from the file may well do).
bool ReadsBackAsKeyLine(std::string_view key, std::string_view value);

// The first section name or key line of the image that would not read back as it stands.
struct UnfaithfulLine {
  std::string section;
  std::string key;  // empty when the section name itself is the fault
};
std::optional<UnfaithfulLine> FirstUnfaithfulLine(const IniImage& image);

// A name that the settings file holds faithfully and that shows as one plain line: UTF-8
// without control characters (U+0000 to U+001F, U+007F) and without a blank at either end.
bool IsPlainName(std::string_view name);

}  // namespace zk
