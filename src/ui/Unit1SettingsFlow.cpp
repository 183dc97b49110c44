// Editing one slot through the settings dialog, and applying a confirmed edit at once.
#include "platform/FileSystem.h"
#include "sound/SoundFiles.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace zk {

TForm2& TForm1::SettingsDialog() {
  if (!form2_) form2_ = std::make_unique<TForm2>(*this);
  return *form2_;
}

void TForm1::SlotSettingsFlow() {
  const int n = iSelectNum;
  TForm2& dialog = SettingsDialog();
  // The dialog is topmost; the main window steps down so that it cannot cover it.
  SetTopmost(false);
  blChangeSetting = kFalse;
  dialog.ShowModal();
  if (blChangeSetting) {
    // A failing save ends the flow here, and the window stays out of the topmost layer.
    SaveSlotSettings(n);

    const std::string path = SoundPath(s_cb_Sound0[n]);
    if (FileExists(path)) {
      MediaPlayer(n).SetFileName(path);
    } else {
      // The bare default name, so that the next showing selects the default sound.
      s_cb_Sound0[n] = DefaultSoundName(n);
      ch_Sound0[n] = kFalse;
      MediaPlayer(n).SetFileName(SoundPath(DefaultSoundName(n)));
    }

    FillSlotPanel(n);
    // Setting the key back to "no key" withdraws the slot's registration.
    if (cb_Key0[n] > 0)
      SetHotKey(n);
    else
      ClearHotKey(n);
  }
  SetTopmost(true);
}

}  // namespace zk
