#pragma once
// A main window on the headless backend, in a fresh program folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/headless/HeadlessBackend.h"
#include "platform/headless/RecordingMediaDevice.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace zk::test {

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest();
  ~MainWindowTest() override;

  // The folder the executable lives in (settings file and mp3/ go here).
  const std::filesystem::path& ProgramDir() const { return programDir_; }
  std::filesystem::path SettingsPath() const;
  void WriteSettings(const std::string& utf8Text, bool withBom = true) const;
  std::string ReadSettingsBytes() const;

  // Creates the main window (its creation sequence runs), as the program's start-up does.
  TForm1& Create();
  // Destroys it, with the dialog first (the main window's shutdown sequence runs).
  void Destroy();
  TForm1& Form() { return *form_; }
  // The settings dialog, built now (with its creation sequence) unless it was opened before.
  TForm2& Dialog() { return form_->SettingsDialog(); }

  void Advance(std::int64_t ms) { backend_.clock.Advance(ms); }
  void Click(TControl& c, TMouseButton b) { c.MouseUp(b, 1, 1); }
  // A slot set up in memory, as the settings dialog would leave it.
  void SetSlot(int n, int h, int m, int s, bool repeat = false, bool flash = false,
               const std::string& color = "Red");

  RecordingMediaDevice& PlayerDevice(int n);
  const std::vector<RecordedMessage>& Messages() const { return backend_.messages; }

  HeadlessBackend backend_;

 private:
  std::filesystem::path programDir_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace zk::test
