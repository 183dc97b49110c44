/*
 * Builds slot N's section name and default texts by appending N in decimal: slot 3 gives "Data3"
 * and "Sound-3.mp3".
 */
#include "settings/SlotKeys.h"

namespace zk {

std::string SlotSectionName(int slot) {
  return "Data" + std::to_string(slot);
}

std::string DefaultTimerName(int slot) {
  return "タイマー" + std::to_string(slot);
}

std::string DefaultSlotSoundName(int slot) {
  return "Sound-" + std::to_string(slot) + ".mp3";
}

}  // namespace zk
