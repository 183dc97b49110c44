/*
 * Keeps one process-wide table of reference-counted atoms keyed by name with ASCII case folded, so
 * "Foo" and "FOO" share a value. GlobalAddAtom finds or allocates a value from 0xC000 upward and
 * counts a reference. GlobalDeleteAtom drops one reference and, at zero, erases the name and
 * queues the value for reuse.
 */
#include "platform/Atoms.h"

#include <unordered_map>
#include <vector>

namespace zk {
namespace {

constexpr std::uint16_t kFirstAtom = 0xC000;
// Allows 0x4000 values, 0xC000 through 0xFFFF, so every atom fits in 16 bits.
constexpr std::size_t kMaxAtoms = 0x10000 - kFirstAtom;

struct AtomEntry {
  std::string foldedName;
  unsigned references = 0;  // 0: the value is free
};

struct AtomTable {
  std::vector<AtomEntry> entries;  // indexed by atom - kFirstAtom
  std::unordered_map<std::string, std::uint16_t> byName;
  std::vector<std::uint16_t> freed;
};

AtomTable& Table() {
  static AtomTable table;
  return table;
}

std::string FoldAsciiCase(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

std::uint16_t GlobalAddAtom(const std::string& name) {
  if (name.empty()) return 0;
  AtomTable& table = Table();
  std::string folded = FoldAsciiCase(name);
  if (const auto it = table.byName.find(folded); it != table.byName.end()) {
    ++table.entries[it->second - kFirstAtom].references;
    return it->second;
  }
  std::uint16_t atom = 0;
  // Freed values are reused, the most recently freed first, before the table grows.
  if (!table.freed.empty()) {
    atom = table.freed.back();
    table.freed.pop_back();
  } else if (table.entries.size() < kMaxAtoms) {
    atom = static_cast<std::uint16_t>(kFirstAtom + table.entries.size());
    table.entries.emplace_back();
  } else {
    return 0;
  }
  table.entries[atom - kFirstAtom] = AtomEntry{folded, 1};
  table.byName.emplace(std::move(folded), atom);
  return atom;
}

std::uint16_t GlobalDeleteAtom(std::uint16_t atom) {
  if (atom < kFirstAtom) return 0;
  AtomTable& table = Table();
  const std::size_t index = atom - kFirstAtom;
  // A value out of range or already free is returned unchanged; a counted atom yields 0.
  if (index >= table.entries.size() || table.entries[index].references == 0) return atom;
  if (--table.entries[index].references == 0) {
    table.byName.erase(table.entries[index].foldedName);
    table.freed.push_back(atom);
  }
  return 0;
}

}  // namespace zk
