#pragma once
// System-wide key combinations, delivered to the main window as hot-key messages.
#include <cstdint>
#include <functional>
#include <string>

namespace zk {

// Modifier flags and virtual-key codes as the main window's key tables give them.
enum HotKeyModifier : unsigned { kModAlt = 1, kModControl = 2, kModShift = 4 };

class HotKeyService {
 public:
  virtual ~HotKeyService() = default;
  // Grabs the combination system-wide under `id`. Returns false when the system refuses it
  // (another client holds it, or the key is not on the keyboard) and when `id` or the
  // combination is in use already; nothing else happens then, and the registration that
  // holds them keeps working. To change an identifier's combination, unregister it first.
  // A backend may keep a key that the keyboard lacks registered under `id` (the call still
  // answers false), and grab it once a new keyboard layout brings the key. A backend whose
  // desktop binds later (the GlobalShortcuts portal) refuses at once only what it can tell by
  // itself; a combination the desktop then cannot give is a registration that failed silently.
  virtual bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) = 0;
  // Releases whatever `id` grabbed. Returns false when nothing was registered under it.
  virtual bool UnregisterHotKey(int id) = 0;
  // Called on the user-interface thread once for every key press (auto-repeat included) of
  // a registered combination, with the registration's identifier.
  std::function<void(std::intptr_t id)> OnHotKey;
  // Asked when a combination is registered under `id`: what the user reads about it where the
  // desktop lists the program's shortcuts in its own settings (a backend that binds through the
  // desktop shows it there; the others never ask).
  std::function<std::string(std::intptr_t id)> DescriptionOf;
};

}  // namespace zk
