#include "platform/win32/Win32HotKeyService.h"

#include "platform/win32/Win32Internal.h"

namespace zk {

// The modifier flags of the key tables are Windows' own MOD_ALT, MOD_CONTROL and MOD_SHIFT.
static_assert(kModAlt == MOD_ALT && kModControl == MOD_CONTROL && kModShift == MOD_SHIFT);

Win32HotKeyService::Win32HotKeyService() {
  win32::SetHotKeyHandler([this](WPARAM id) {
    if (OnHotKey) OnHotKey(static_cast<std::intptr_t>(id));
  });
}

Win32HotKeyService::~Win32HotKeyService() {
  for (const auto& [id, combination] : registered_) ::UnregisterHotKey(win32::MessageWindow(), id);
  win32::SetHotKeyHandler(nullptr);
}

bool Win32HotKeyService::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
  if (virtualKey == 0 || registered_.count(id)) return false;
  // Auto-repeat stays on: every repeated press is a message of its own.
  if (!::RegisterHotKey(win32::MessageWindow(), id, modifiers, virtualKey)) return false;
  registered_[id] = {modifiers, virtualKey};
  return true;
}

bool Win32HotKeyService::UnregisterHotKey(int id) {
  if (registered_.erase(id) == 0) return false;
  ::UnregisterHotKey(win32::MessageWindow(), id);
  return true;
}

}  // namespace zk
