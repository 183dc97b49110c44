// Placeholder until the settings file operations land.
#include "ui/Unit1.h"

namespace zk {

void TForm1::LoadSettings() {
  settingsLoaded = true;
}
void TForm1::SaveSettings() {}
void TForm1::SaveSlotSettings(int) {}

}  // namespace zk
