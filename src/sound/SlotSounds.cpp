// Placeholder until the sound folder lands.
#include "ui/Unit1.h"

namespace zk {

void TForm1::StartupSoundStep(int) {}

}  // namespace zk
