#include "headless/support/MainWindowFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/Application.h"

namespace zk::test {

MainWindowTest::MainWindowTest() {
  SetBackend(&backend_);
  // A parameterised test's name ends in "/" and the case's number: keep the folder flat, or
  // removing it would leave its parent behind.
  std::string testName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(testName.begin(), testName.end(), '/', '-');
  auto base = std::filesystem::temp_directory_path() /
              ("zelkit-test-" + std::to_string(::getpid()) + "-" + testName);
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base / "mp3");
  programDir_ = base;
  Application().SetExeName((base / "Zelkit").string());
  // The application object outlives each test: start from the platform's defaults.
  Application().HintPause = 500;
  Application().HintHidePause = 2500;
}

MainWindowTest::~MainWindowTest() {
  Destroy();
  SetBackend(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(programDir_, ec);
}

std::filesystem::path MainWindowTest::SettingsPath() const {
  // A UTF-8 literal: std::filesystem reads a plain narrow name in the code page of Windows.
  return programDir_ / u8"Zelkit_ユーザー設定.ini";
}

void MainWindowTest::WriteSettings(const std::string& utf8Text, bool withBom) const {
  std::ofstream out(SettingsPath(), std::ios::binary);
  if (withBom) out << "\xEF\xBB\xBF";
  out << utf8Text;
}

std::string MainWindowTest::ReadSettingsBytes() const {
  std::ifstream in(SettingsPath(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TForm1& MainWindowTest::Create() {
  form_ = std::make_unique<TForm1>();
  return *form_;
}

void MainWindowTest::Destroy() {
  form_.reset();
}

void MainWindowTest::SetSlot(int n, int h, int m, int s, bool repeat, bool flash,
                             const std::string& color) {
  TForm1& f = Form();
  f.cb_Hr0[n] = h;
  f.cb_Min0[n] = m;
  f.cb_Sec0[n] = s;
  f.ch_Repeat0[n] = ToFlag(repeat);
  f.ch_TextFlash0[n] = ToFlag(flash);
  f.cb_TextFlashColor0[n] = color;
  f.FillSlotPanel(n);
}

RecordingMediaDevice& MainWindowTest::PlayerDevice(int n) {
  return static_cast<RecordingMediaDevice&>(Form().MediaPlayer(n).Device());
}

}  // namespace zk::test
