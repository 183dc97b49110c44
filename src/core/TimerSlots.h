#pragma once
// What identifies a timer slot: its number, the names of its components, its time text and
// the colours its panel can take.
#include <array>
#include <cstdint>
#include <string>

#include "platform/Color.h"
#include "platform/Component.h"

namespace zk {

// 32-bit booleans as the slot arrays hold them: true is all bits set.
using Flag = std::int32_t;
constexpr Flag kTrue = -1;
constexpr Flag kFalse = 0;
inline Flag ToFlag(bool b) {
  return b ? kTrue : kFalse;
}

constexpr int kSlotCount = 9;

template <class T>
using SlotArray = std::array<T, kSlotCount + 1>;  // indexed by slot number; element 0 unused

// The slot a shared handler's event belongs to: the last character of the sender's name.
int SlotNumberOf(const TComponent& sender);

// A slot component's name: prefix followed by the slot number ("gb_" and 4 give "gb_4").
std::string SlotComponentName(const char* prefix, int slot);

// Each number in decimal, "00" put in front and only the last two characters kept.
std::string TimeText(std::int32_t h, std::int32_t m, std::int32_t s);

constexpr TColor kIdleColor = clBtnFace;
constexpr TColor kRunningColor = RGB(175, 238, 238);  // #AFEEEE

// The flash colour named by a slot's colour name ("cl" put in front); throws for a name
// outside the colour table.
TColor FlashColor(const std::string& colorName);

// The colour of a running slot's panel: its flash colour when the flash option is on, else the
// running colour. Throws like FlashColor.
TColor RunningPanelColor(Flag textFlash, const std::string& flashColorName);
// The colour a panel settles on after an expiry or a flash sequence: a repeating slot goes on
// in its running colour, any other slot is idle.
TColor SettledPanelColor(Flag repeat, Flag textFlash, const std::string& flashColorName);

}  // namespace zk
