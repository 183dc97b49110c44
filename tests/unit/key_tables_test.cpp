/*
 * Tests the tables that turn the hotkey choices into key codes. KeyList has 29 rows whose index is
 * also their position, and KeyListTexts gives the same texts in the same order. VirtualKeyOf turns
 * a row index into its virtual key, and gives 0 for row 0 and for any index outside the list.
 * ModifierList and ModifierFlagsOf do the same for the four modifier choices.
 */
#include "hotkeys/KeyTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk {
namespace {

TEST(KeyTables, KeyListRowsAreInIndexOrder) {
  const auto keys = KeyList();
  ASSERT_EQ(keys.size(), 29u);
  // Index equal to position is what lets a list position be handed straight to VirtualKeyOf.
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].index, static_cast<int>(i));
  ASSERT_EQ(KeyListTexts().size(), 29u);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(KeyListTexts()[i], keys[i].text);
}

TEST(KeyTables, KeyRows) {
  struct Row {
    int index;
    std::string text;
    unsigned virtualKey;
  };
  // Only some rows are checked one by one: indices 3 to 12 and 21 to 24 are left out here.
  const std::vector<Row> rows = {
      {0, "キーで操作しない", 0x00},
      {1, "Esc", 0x1B},
      {2, "F1", 0x70},
      {13, "F12", 0x7B},
      {14, "Scroll Lock", 0x91},
      {15, "Pause", 0x13},
      {16, "Tab", 0x09},
      {17, "半角/全角", 0xF4},
      {18, "無変換", 0x1D},
      {19, "変換", 0x1C},
      {20, "カタカナ/ひらがな", 0xF2},
      {25, "Page Up", 0x21},
      {26, "Page Down", 0x22},
      {27, "Num Lock", 0x90},
      {28, "PrtSc", 0x2C},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(KeyListTexts()[row.index], row.text) << row.index;
    EXPECT_EQ(KeyList()[row.index].virtualKey, row.virtualKey) << row.index;
    // Row 0 stands for no key; that VirtualKeyOf gives 0 for it is checked with the out-of-range
    // indices below.
    if (row.index > 0) {
      EXPECT_EQ(VirtualKeyOf(row.index), row.virtualKey) << row.index;
    }
  }
}

TEST(KeyTables, KeyIndexOutsideTheListRegistersNoKey) {
  // 29 is one past the last row, and -1 one before the first.
  for (int index : {-1, 0, 29, 100}) EXPECT_EQ(VirtualKeyOf(index), 0u) << index;
}

TEST(KeyTables, ModifierList) {
  const std::vector<std::string> texts = {"なし", "Shift", "Ctl", "Alt"};
  EXPECT_EQ(ModifierListTexts(), texts);
  ASSERT_EQ(ModifierList().size(), 4u);
  EXPECT_EQ(ModifierFlagsOf(0), 0u);
  EXPECT_EQ(ModifierFlagsOf(1), 4u);
  EXPECT_EQ(ModifierFlagsOf(2), 2u);
  EXPECT_EQ(ModifierFlagsOf(3), 1u);
  // Any index outside 0 to 3 gives no modifier flags, as does "なし" at index 0.
  for (int index : {-1, 4, 7}) EXPECT_EQ(ModifierFlagsOf(index), 0u) << index;
}

}  // namespace
}  // namespace zk
