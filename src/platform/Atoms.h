#pragma once
// Global atoms: names turned into 16-bit values that stay the same while the name is in use.
// The main window takes its hot-key identifiers from them. On Linux an in-process table is
// enough (posix/Atoms.cpp), since nothing outside this program looks them up; on Windows they
// are the system's own global atoms. Not thread-safe: one UI thread uses them.
#include <cstdint>
#include <string>

namespace zk {

// Gives the atom of `name` (letter case of ASCII letters ignored), a value from 0xC000 to
// 0xFFFF, and counts one more reference to it. Returns 0 for an empty name or a full table.
std::uint16_t GlobalAddAtom(const std::string& name);

// Drops one reference to `atom`; the atom is freed, and its value may be given out again,
// when none is left. Returns 0 on success and `atom` itself when it is not in use. Values
// below 0xC000 are integer atoms: nothing to free, so they always succeed.
std::uint16_t GlobalDeleteAtom(std::uint16_t atom);

}  // namespace zk
