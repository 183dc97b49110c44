#pragma once
// The settings file held in memory for one load or save: ordered sections, each an ordered list
// of key lines and bare lines. Reading and writing go through bytes so that the same content
// always gives the same file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

struct IniLine {
  // A line without "=" is carried along as it was read and never looked up.
  bool isKeyLine = false;
  std::string key;   // key lines only
  std::string text;  // the value of a key line; the whole line of a bare line
};

struct IniSection {
  std::string name;
  std::vector<IniLine> lines;
};

class IniImage {
 public:
  // Builds the image from the file's bytes (an optional UTF-8 byte-order mark first).
  // Throws zk::Exception with the mapping message when the bytes are not valid UTF-8.
  static IniImage Parse(std::string_view bytes);

  // The value of the first key line named `key` in the first section named `section`, both
  // compared without regard to letter case; nothing when either is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Replaces the first matching key line in place, or appends one to the section; a missing
  // section is appended to the image. New names are spelled as given.
  void SetValue(std::string_view section, std::string_view key, std::string_view value);

  // The file's bytes: byte-order mark, CR LF after every line, one empty line after each section.
  std::string Serialize() const;

  const std::vector<IniSection>& Sections() const { return sections_; }

 private:
  static constexpr size_t kNoSection = static_cast<size_t>(-1);
  size_t SectionIndex(std::string_view name) const;

  std::vector<IniSection> sections_;
};

// True when `a` and `b` are the same name without regard to letter case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace zk
