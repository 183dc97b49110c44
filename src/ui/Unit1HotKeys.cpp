// One system-wide key combination per slot, registered under a global atom named after the
// slot; the warning about shared combinations; the toggle on a hot-key message.
#include "hotkeys/KeyTables.h"
#include "platform/Application.h"
#include "platform/Atoms.h"
#include "platform/Backend.h"
#include "platform/HotKeyService.h"
#include "ui/Unit1.h"

namespace zk {
namespace {

HotKeyService& HotKeys() {
  return CurrentBackend().HotKeys();
}

}  // namespace

void TForm1::ClearHotKey(int n) {
  if (RegistHotKeyID0[n] == 0) return;
  GlobalDeleteAtom(static_cast<std::uint16_t>(RegistHotKeyID0[n] & 0xFFFF));
  HotKeys().UnregisterHotKey(RegistHotKeyID0[n]);
  RegistHotKeyID0[n] = 0;
}

void TForm1::SetHotKey(std::int32_t iNum) {
  const int n = iNum;
  if (cb_Key0[n] <= 0) return;
  const unsigned virtualKey = VirtualKeyOf(cb_Key0[n]);
  const unsigned modifiers = ModifierFlagsOf(cb_KeyAdd0[n]);
  if (RegistHotKeyID0[n] != 0) {
    GlobalDeleteAtom(static_cast<std::uint16_t>(RegistHotKeyID0[n] & 0xFFFF));
    HotKeys().UnregisterHotKey(RegistHotKeyID0[n]);
  }
  RegistHotKeyID0[n] = GlobalAddAtom("Zelkit_" + std::to_string(n));
  // A refused registration goes unnoticed: the slot just does not react to the keys.
  HotKeys().RegisterHotKey(RegistHotKeyID0[n], modifiers, virtualKey);
  CheckKeySettings();
}

void TForm1::CheckKeySettings() {
  if (SlotsShareCombination(cb_Key0, cb_KeyAdd0))
    Application().MessageBox(
        "他のタイマーとキーの組み合わせが同じです。\n\r\n\r正常動作しません。\n\r");
}

void TForm1::WMHotKey(std::intptr_t id) {
  for (int n = 1; n <= kSlotCount; ++n) {
    if (RegistHotKeyID0[n] < 0 || static_cast<std::intptr_t>(RegistHotKeyID0[n]) != id) continue;
    if (!ToggleSlot(n)) return;
  }
}

bool TForm1::ToggleSlot(int n) {
  if (tmCntDwn(n).Enabled()) {
    StopTimer(n);
    return true;
  }
  return TryStartTimer(n);
}

std::string TForm1::HotKeyDescription(std::intptr_t id) const {
  for (int n = 1; n <= kSlotCount; ++n) {
    if (RegistHotKeyID0[n] == 0 || RegistHotKeyID0[n] != id) continue;
    const std::string name =
        edt_TimerName0[n].empty() ? std::string() : "「" + edt_TimerName0[n] + "」";
    return "タイマー" + std::to_string(n) + name + "の開始/停止";
  }
  return {};
}

void TForm1::WithdrawHotKeys() {
  // The identifiers stay as they are: the window is going.
  for (int n = 1; n <= kSlotCount; ++n) {
    if (RegistHotKeyID0[n] == 0) continue;
    GlobalDeleteAtom(static_cast<std::uint16_t>(RegistHotKeyID0[n] & 0xFFFF));
    HotKeys().UnregisterHotKey(RegistHotKeyID0[n]);
  }
}

}  // namespace zk
