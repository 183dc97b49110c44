/*
 * Small helpers the slot handlers share: slot numbers read from sender names, component names, the
 * clock text and panel colours, each colour choice deferring down to StringToColor.
 */
#include "core/TimerSlots.h"

namespace zk {

int SlotNumberOf(const TComponent& sender) {
  const std::string& name = sender.Name();
  // Only the last character counts: a sender named "tmTextFlash3" gives 3, and an empty name gives
  // 0.
  return name.empty() ? 0 : name.back() - '0';
}

std::string SlotComponentName(const char* prefix, int slot) {
  return prefix + std::to_string(slot);
}

std::string TimeText(std::int32_t h, std::int32_t m, std::int32_t s) {
  auto two = [](std::int32_t v) {
    // Pads and then cuts: 7 gives "007" and then "07", and 123 gives "00123" and then "23".
    std::string t = "00" + std::to_string(v);
    return t.substr(t.size() - 2);
  };
  return two(h) + ":" + two(m) + ":" + two(s);
}

TColor FlashColor(const std::string& colorName) {
  return StringToColor("cl" + colorName);
}

TColor RunningPanelColor(Flag textFlash, const std::string& flashColorName) {
  return textFlash ? FlashColor(flashColorName) : kRunningColor;
}

TColor SettledPanelColor(Flag repeat, Flag textFlash, const std::string& flashColorName) {
  return repeat ? RunningPanelColor(textFlash, flashColorName) : kIdleColor;
}

}  // namespace zk
