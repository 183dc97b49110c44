// Pointing a slot's player at its sound when the program starts.
#include "platform/FileSystem.h"
#include "sound/SoundFiles.h"
#include "ui/Unit1.h"

namespace zk {

void TForm1::StartupSoundStep(int n) {
  if (!ch_Sound0[n]) return;
  MediaPlayer(n).SetFileName(SoundPath(s_cb_Sound0[n]));
  // A sound that is gone is switched off without a word; the panel then hides its indicator.
  if (!FileExists(MediaPlayer(n).FileName())) ch_Sound0[n] = kFalse;
}

}  // namespace zk
