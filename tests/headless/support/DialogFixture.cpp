#include "headless/support/DialogFixture.h"

#include <filesystem>

namespace zk::test {

DialogTest::~DialogTest() {
  // The dialog goes first, as at the end of the program.
  if (form2_) Form().Form2 = nullptr;
  form2_.reset();
}

void DialogTest::AddSound(const std::string& name, int fromSlot) const {
  const auto source = std::filesystem::path(ZELKIT_SOURCE_DIR) / "mp3" /
                      ("Sound-" + std::to_string(fromSlot) + ".mp3");
  std::filesystem::copy_file(source, ProgramDir() / "mp3" / name,
                             std::filesystem::copy_options::overwrite_existing);
}

void DialogTest::AddDefaultSounds(int count) const {
  for (int n = 1; n <= count; ++n) AddSound("Sound-" + std::to_string(n) + ".mp3", n);
}

TForm2& DialogTest::CreateWithDialog() {
  Create();
  return CreateDialog();
}

TForm2& DialogTest::CreateDialog() {
  form2_ = std::make_unique<TForm2>(Form());
  Form().Form2 = form2_.get();
  return *form2_;
}

void DialogTest::OpenSettings(int n, const std::function<void(TForm2&)>& whileOpen) {
  backend_.modalScript = [this, &whileOpen](TForm&) {
    if (whileOpen) whileOpen(Dialog());
  };
  backend_.os.shiftDown = true;
  Click(Form().gb(n), TMouseButton::mbRight);
  backend_.os.shiftDown = false;
  backend_.modalScript = nullptr;
}

RecordingMediaDevice& DialogTest::PreviewDevice() {
  return static_cast<RecordingMediaDevice&>(Dialog().MediaPlayer1->Device());
}

std::string DialogTest::LastMessage() const {
  return Messages().empty() ? std::string() : Messages().back().text;
}

}  // namespace zk::test
