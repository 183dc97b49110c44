#pragma once
// The main window with its settings dialog on the headless backend, sounds in the program's
// mp3 folder, and the dialog opened the way the user opens it.
#include <functional>
#include <string>

#include "headless/support/MainWindowFixture.h"

namespace zk::test {

class DialogTest : public MainWindowTest {
 protected:
  // Copies the default sound of `fromSlot` into the program's mp3 folder under `name` (before
  // the dialog is first opened: it lists the folder once, when it is built).
  void AddSound(const std::string& name, int fromSlot = 1) const;
  // Sound-1.mp3 to Sound-N.mp3.
  void AddDefaultSounds(int count = 9) const;

  // Shift + right click on slot N's panel; `whileOpen` runs while the dialog is shown (the
  // dialog closes afterwards, as by its close box, if the script left it open).
  void OpenSettings(int n, const std::function<void(TForm2&)>& whileOpen);

  RecordingMediaDevice& PreviewDevice();
};

}  // namespace zk::test
