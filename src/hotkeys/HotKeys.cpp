// Placeholder until the hot-key registration lands.
#include "ui/Unit1.h"

namespace zk {

void TForm1::SetHotKey(std::int32_t) {}
void TForm1::CheckKeySettings() {}
void TForm1::WMHotKey(std::intptr_t) {}
void TForm1::WithdrawHotKeys() {}
void TForm1::ClearHotKey(int) {}

}  // namespace zk
