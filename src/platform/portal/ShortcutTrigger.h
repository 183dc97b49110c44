#pragma once
// A key combination in the shortcut syntax of the desktop's GlobalShortcuts portal: modifier
// names (CTRL, ALT, SHIFT) and then xkbcommon's name of the key symbol, joined by "+", e.g.
// "CTRL+SHIFT+F5". Plasma 5.27 takes the modifier names in capitals only.
#include <string>

namespace zk {

// The trigger of a combination given as the main window's key tables give it (HotKeyModifier
// flags and a virtual-key code); empty for a virtual key that no key of the tables has.
std::string ShortcutTriggerOf(unsigned modifiers, unsigned virtualKey);

}  // namespace zk
