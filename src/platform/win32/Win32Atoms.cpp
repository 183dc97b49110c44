// Global atoms from the system's own table, shared with every program of the desktop.
#include "platform/Atoms.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Text.h"

namespace zk {

std::uint16_t GlobalAddAtom(const std::string& name) {
  if (name.empty()) return 0;
  return ::GlobalAddAtomW(win32::Wide(name).c_str());
}

std::uint16_t GlobalDeleteAtom(std::uint16_t atom) {
  return ::GlobalDeleteAtom(atom);
}

}  // namespace zk
