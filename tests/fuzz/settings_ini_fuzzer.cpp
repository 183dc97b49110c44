// Fuzzes the settings file reader: any bytes either fail with the mapping message or give an
// image whose lookups, changes and written bytes hold together, and whose written bytes read
// back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "settings/IniImage.h"
#include "settings/IniInteger.h"
#include "platform/Utf8.h"

namespace {

const std::string kMappingError =
    "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckRewriteIsStable(const zk::IniImage& image) {
  const std::string written = image.Serialize();
  Check(zk::IniImage::Parse(written).Serialize() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  zk::IniImage image;
  try {
    image = zk::IniImage::Parse(bytes);
  } catch (const zk::Exception& error) {
    Check(error.Message() == kMappingError);
    Check(!zk::IsValidUtf8(text));
    return 0;
  }
  Check(zk::IsValidUtf8(text));
  CheckRewriteIsStable(image);

  // Every key line of a section that comes first under its name can be found, and every
  // integer found is written back as the same integer.
  std::string lastValue;
  const auto& sections = image.Sections();
  for (size_t i = 0; i < sections.size(); ++i) {
    bool firstOfItsName = true;
    for (size_t j = 0; j < i; ++j) {
      if (zk::SameNameIgnoringCase(sections[j].name, sections[i].name)) firstOfItsName = false;
    }
    for (const zk::IniLine& line : sections[i].lines) {
      if (!line.isKeyLine) continue;
      lastValue = line.text;
      if (firstOfItsName) Check(image.Value(sections[i].name, line.key).has_value());
      if (const auto number = zk::ParseIniInteger(line.text)) {
        Check(zk::ParseIniInteger(zk::FormatIniInteger(*number)) == number);
      }
    }
  }

  // Changing values keeps the image readable as written, and the change is what is read.
  zk::IniImage changed = image;
  changed.SetValue("Data3", "cb_Hr0", lastValue);
  Check(changed.Value("data3", "CB_HR0") == lastValue);
  for (const zk::IniSection& section : image.Sections()) {
    for (const zk::IniLine& line : section.lines) {
      if (!line.isKeyLine) continue;
      changed.SetValue(section.name, line.key, "1");
      Check(changed.Value(section.name, line.key) == "1");
      break;
    }
  }
  CheckRewriteIsStable(changed);
  return 0;
}
