#pragma once
// The main window with its settings dialog on the headless backend, sounds in the program's
// mp3 folder, and the dialog opened the way the user opens it.
#include <functional>
#include <memory>
#include <string>

#include "headless/support/MainWindowFixture.h"
#include "ui/Unit2.h"

namespace zk::test {

class DialogTest : public MainWindowTest {
 protected:
  ~DialogTest() override;

  // Copies the default sound of `fromSlot` into the program's mp3 folder under `name`.
  void AddSound(const std::string& name, int fromSlot = 1) const;
  // Sound-1.mp3 to Sound-N.mp3.
  void AddDefaultSounds(int count = 9) const;

  // Creates the main window, then the dialog, as the program's start-up does.
  TForm2& CreateWithDialog();
  // Creates the dialog for the main window that Create() made.
  TForm2& CreateDialog();
  TForm2& Dialog() { return *form2_; }

  // Shift + right click on slot N's panel; `whileOpen` runs while the dialog is shown (the
  // dialog closes afterwards, as by its close box, if the script left it open).
  void OpenSettings(int n, const std::function<void(TForm2&)>& whileOpen);

  RecordingMediaDevice& PreviewDevice();
  // The last message box's text, or "" when none was shown.
  std::string LastMessage() const;

 private:
  std::unique_ptr<TForm2> form2_;
};

}  // namespace zk::test
