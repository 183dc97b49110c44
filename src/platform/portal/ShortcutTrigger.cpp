/*
 * Turns modifier flags and a virtual-key code into a trigger string, with the modifiers in CTRL,
 * ALT, SHIFT order.
 */
#include "platform/portal/ShortcutTrigger.h"

#include "platform/HotKeyService.h"
#include "platform/KeySymbols.h"

namespace zk {

std::string ShortcutTriggerOf(unsigned modifiers, unsigned virtualKey) {
  const char* key = KeySymbolOf(virtualKey).name;
  // A key with no symbol name gets no trigger, whatever the modifiers.
  if (!key) return {};
  std::string trigger;
  if (modifiers & kModControl) trigger += "CTRL+";
  if (modifiers & kModAlt) trigger += "ALT+";
  if (modifiers & kModShift) trigger += "SHIFT+";
  return trigger + key;
}

}  // namespace zk
