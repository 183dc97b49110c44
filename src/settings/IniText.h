#pragma once
// What the settings file can hold. The reader rejects bytes that are not UTF-8, ends a line at
// CR or LF, trims codes up to U+0020 at both ends of a line, its key and its value, and splits
// a key line at its first "=". Section names and keys must come back exactly as written; a
// value only has to keep its own line and key: codes up to U+0020 at its ends are written as
// they are and dropped by the reader at the next start, as the file is designed to do.
#include <optional>
#include <string>
#include <string_view>

#include "settings/IniImage.h"

namespace zk {

// UTF-8 without CR or LF.
bool FitsAsValue(std::string_view value);
bool ReadsBackAsSectionName(std::string_view name);
// The whole line "key=value": the key reads back exactly, the value fits, and a key that
// starts with "[" is fine unless the line ends with "]" (as a hand-edited line read from the
// file may well do).
bool ReadsBackAsKeyLine(std::string_view key, std::string_view value);

// The first section name or key line of the image that the file cannot hold.
struct LineTheFileCannotHold {
  std::string section;
  std::string key;  // empty when the section name itself is the fault
};
std::optional<LineTheFileCannotHold> FirstLineTheFileCannotHold(const IniImage& image);

// A timer name the settings file holds: UTF-8 without control characters (U+0000 to U+001F,
// U+007F). Blanks at its ends are kept while the program runs and dropped at the next start.
bool IsStorableName(std::string_view name);
// A name that the settings file holds exactly and that shows as one plain line: a storable
// name without a blank at either end.
bool IsPlainName(std::string_view name);

}  // namespace zk
