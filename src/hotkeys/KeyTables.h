#pragma once
// The key and modifier lists behind a slot's hot key. The settings file stores indices into
// them, so their order is part of the file format and must never change.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

struct KeyListEntry {
  int index;
  std::string_view text;  // as the settings dialog's key list shows it
  unsigned virtualKey;    // 0 for the entry that means "no hot key"
};

struct ModifierListEntry {
  std::string_view text;  // as the settings dialog's modifier list shows it
  unsigned flags;         // HotKeyModifier flags
};

std::span<const KeyListEntry> KeyList();            // 29 entries, index 0 to 28
std::span<const ModifierListEntry> ModifierList();  // 4 entries, index 0 to 3

// Virtual-key code registered for a key index; 0 for an index of 0 or below, and for an
// index above the list (only a hand-edited settings file holds one).
unsigned VirtualKeyOf(int keyIndex);
// Modifier flags registered for a modifier index; 0 for an index that the list does not have.
unsigned ModifierFlagsOf(int modIndex);

// Whether two slots hold the same combination: the same key index other than 0 and the same
// modifier index. Both arrays are indexed by slot number from 1; element 0 is not looked at.
bool SlotsShareCombination(std::span<const std::int32_t> keyIndices,
                           std::span<const std::int32_t> modifierIndices);

// The lists' texts in order, ready to fill the dialog's drop-down lists.
const std::vector<std::string>& KeyListTexts();
const std::vector<std::string>& ModifierListTexts();

}  // namespace zk
