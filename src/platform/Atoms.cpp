/*
 * Keeps the process's atom table as a vector indexed by atom value minus 0xC000. Adding a name
 * reuses a live entry whose name matches ignoring ASCII case. Failing that, it takes the first
 * freed entry, or else appends one. Deleting counts references down and frees the entry at zero,
 * so its value can be given out again.
 */
#include "platform/Atoms.h"

#include <algorithm>
#include <vector>

namespace zk {
namespace {

constexpr std::uint16_t kFirstAtom = 0xC000;
// 0x10000 - 0xC000 gives 0x4000 entries, so the largest value given out is 0xFFFF.
constexpr std::size_t kMaxAtoms = 0x10000 - kFirstAtom;

struct AtomEntry {
  std::string name;
  unsigned references = 0;  // 0: the value is free
};

// Indexed by atom value minus kFirstAtom.
std::vector<AtomEntry>& Table() {
  static std::vector<AtomEntry> table;
  return table;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::uint16_t AtomAt(std::size_t index) {
  return static_cast<std::uint16_t>(kFirstAtom + index);
}

}  // namespace

std::uint16_t GlobalAddAtom(const std::string& name) {
  if (name.empty()) return 0;
  auto& table = Table();
  auto freeSlot = table.end();
  // The scan goes on after a free entry is found, so a live entry with the same name further on
  // still wins over reuse.
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->references == 0) {
      if (freeSlot == table.end()) freeSlot = it;
    } else if (SameName(it->name, name)) {
      ++it->references;
      return AtomAt(it - table.begin());
    }
  }
  if (freeSlot == table.end()) {
    if (table.size() == kMaxAtoms) return 0;
    freeSlot = table.emplace(table.end());
  }
  *freeSlot = AtomEntry{name, 1};
  return AtomAt(freeSlot - table.begin());
}

std::uint16_t GlobalDeleteAtom(std::uint16_t atom) {
  if (atom < kFirstAtom) return 0;
  auto& table = Table();
  const std::size_t index = atom - kFirstAtom;
  if (index >= table.size() || table[index].references == 0) return atom;
  if (--table[index].references == 0) table[index].name.clear();
  return 0;
}

}  // namespace zk
