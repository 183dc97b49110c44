// Placeholder until the settings dialog lands.
#include "ui/Unit1.h"

namespace zk {

void TForm1::SlotSettingsFlow() {}

}  // namespace zk
