#pragma once
// What identifies a timer slot: its number, the names of its components, its time text and
// the colours its panel can take.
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

}  // namespace zk
