/*
 * Holds the fixed key and modifier tables behind a slot's hot key and answers lookups by index
 * into them. An index outside a table maps to 0 instead of failing. The duplicate check compares
 * slots pairwise. The dialog's text lists are built once, on first use, from the same arrays, so
 * they keep the tables' order.
 */
#include "hotkeys/KeyTables.h"

#include <array>

#include "platform/HotKeyService.h"

namespace zk {
namespace {

// Each entry's index field equals its position, and the lookups below index by position.
constexpr std::array<KeyListEntry, 29> kKeys{{
    {0, "キーで操作しない", 0x00},
    {1, "Esc", 0x1B},
    {2, "F1", 0x70},
    {3, "F2", 0x71},
    {4, "F3", 0x72},
    {5, "F4", 0x73},
    {6, "F5", 0x74},
    {7, "F6", 0x75},
    {8, "F7", 0x76},
    {9, "F8", 0x77},
    {10, "F9", 0x78},
    {11, "F10", 0x79},
    {12, "F11", 0x7A},
    {13, "F12", 0x7B},
    {14, "Scroll Lock", 0x91},
    {15, "Pause", 0x13},
    {16, "Tab", 0x09},
    {17, "半角/全角", 0xF4},
    {18, "無変換", 0x1D},
    {19, "変換", 0x1C},
    {20, "カタカナ/ひらがな", 0xF2},
    {21, "Insert", 0x2D},
    {22, "Delete", 0x2E},
    {23, "Home", 0x24},
    {24, "End", 0x23},
    {25, "Page Up", 0x21},
    {26, "Page Down", 0x22},
    {27, "Num Lock", 0x90},
    {28, "PrtSc", 0x2C},
}};

constexpr std::array<ModifierListEntry, 4> kModifiers{{
    {"なし", 0},
    {"Shift", kModShift},
    {"Ctl", kModControl},
    {"Alt", kModAlt},
}};

template <typename List>
std::vector<std::string> TextsOf(const List& list) {
  std::vector<std::string> texts;
  for (const auto& entry : list) texts.emplace_back(entry.text);
  return texts;
}

}  // namespace

std::span<const KeyListEntry> KeyList() {
  return kKeys;
}
std::span<const ModifierListEntry> ModifierList() {
  return kModifiers;
}

unsigned VirtualKeyOf(int keyIndex) {
  if (keyIndex <= 0 || keyIndex >= static_cast<int>(kKeys.size())) return 0;
  return kKeys[keyIndex].virtualKey;
}

unsigned ModifierFlagsOf(int modIndex) {
  if (modIndex < 0 || modIndex >= static_cast<int>(kModifiers.size())) return 0;
  return kModifiers[modIndex].flags;
}

bool SlotsShareCombination(std::span<const std::int32_t> keyIndices,
                           std::span<const std::int32_t> modifierIndices) {
  // Starts at 1 because element 0 is unused, and checks each pair once (36 pairs for nine slots).
  // modifierIndices is read at the same positions, so it must be no shorter than keyIndices.
  for (size_t i = 1; i < keyIndices.size(); ++i)
    for (size_t j = i + 1; j < keyIndices.size(); ++j)
      if (keyIndices[i] != 0 && keyIndices[i] == keyIndices[j] &&
          modifierIndices[i] == modifierIndices[j])
        return true;
  return false;
}

const std::vector<std::string>& KeyListTexts() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<std::string> texts = TextsOf(kKeys);
  return texts;
}

const std::vector<std::string>& ModifierListTexts() {
  static const std::vector<std::string> texts = TextsOf(kModifiers);
  return texts;
}

}  // namespace zk
