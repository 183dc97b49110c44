/*
 * Fills the program's mp3 folder with copies of the source tree's sounds, and opens slot N's
 * settings dialog by a Shift + right click on its panel, running the caller's script from the
 * backend's modal hook while the dialog is shown.
 */
#include "headless/support/DialogFixture.h"

#include <filesystem>

namespace zk::test {

void DialogTest::AddSound(const std::string& name, int fromSlot) const {
  const auto source = std::filesystem::path(ZELKIT_SOURCE_DIR) / "mp3" /
                      ("Sound-" + std::to_string(fromSlot) + ".mp3");
  std::filesystem::copy_file(source, ProgramDir() / "mp3" / name,
                             std::filesystem::copy_options::overwrite_existing);
}

void DialogTest::AddDefaultSounds(int count) const {
  for (int n = 1; n <= count; ++n) AddSound("Sound-" + std::to_string(n) + ".mp3", n);
}

void DialogTest::OpenSettings(int n, const std::function<void(TForm2&)>& whileOpen) {
  backend_.modalScript = [this, &whileOpen](TForm&) {
    if (whileOpen) whileOpen(Dialog());
  };
  // Shift is held only around the click, and the hook is cleared before returning, so later clicks
  // and modal windows act plainly.
  backend_.os.shiftDown = true;
  Click(Form().gb(n), TMouseButton::mbRight);
  backend_.os.shiftDown = false;
  backend_.modalScript = nullptr;
}

RecordingMediaDevice& DialogTest::PreviewDevice() {
  return static_cast<RecordingMediaDevice&>(Dialog().MediaPlayer1->Device());
}

}  // namespace zk::test
