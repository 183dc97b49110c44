#include "platform/portal/ShortcutTrigger.h"

#include "platform/HotKeyService.h"

namespace zk {
namespace {

// xkbcommon's key symbol names (xkbcommon-keysyms.h less its XKB_KEY_ prefix).
const char* KeySymbolNameOf(unsigned virtualKey) {
  static const char* const kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};
  if (virtualKey >= 0x70 && virtualKey <= 0x7B) return kFunctionKeys[virtualKey - 0x70];
  switch (virtualKey) {
    case 0x1B:
      return "Escape";
    case 0x91:
      return "Scroll_Lock";
    case 0x13:
      return "Pause";
    case 0x09:
      return "Tab";
    case 0xF4:
      return "Zenkaku_Hankaku";
    case 0x1D:
      return "Muhenkan";
    case 0x1C:
      return "Henkan";
    case 0xF2:
      return "Hiragana_Katakana";
    case 0x2D:
      return "Insert";
    case 0x2E:
      return "Delete";
    case 0x24:
      return "Home";
    case 0x23:
      return "End";
    case 0x21:
      return "Prior";
    case 0x22:
      return "Next";
    case 0x90:
      return "Num_Lock";
    case 0x2C:
      return "Print";
    default:
      return nullptr;
  }
}

}  // namespace

std::string ShortcutTriggerOf(unsigned modifiers, unsigned virtualKey) {
  const char* key = KeySymbolNameOf(virtualKey);
  if (!key) return {};
  std::string trigger;
  if (modifiers & kModControl) trigger += "CTRL+";
  if (modifiers & kModAlt) trigger += "ALT+";
  if (modifiers & kModShift) trigger += "SHIFT+";
  return trigger + key;
}

}  // namespace zk
