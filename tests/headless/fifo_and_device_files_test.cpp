// Files that are no regular files where the program expects one: a FIFO (whose open would wait
// for a writer) and /dev/zero (which never ends) as the settings file or as a sound. Each is
// refused at once; ctest's timeout catches a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "headless/support/DialogFixture.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// Puts a FIFO or a link to /dev/zero at `path`, in place of whatever was there.
void MakeSpecial(const fs::path& path, bool fifo) {
  fs::remove(path);
  if (fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
  } else {
    fs::create_symlink("/dev/zero", path);
  }
}

bool StillSpecial(const fs::path& path, bool fifo) {
  return fifo ? fs::is_fifo(fs::symlink_status(path)) : fs::is_symlink(path);
}

using SpecialSettingsFileTest = MainWindowTest;

TEST_F(SpecialSettingsFileTest, StartReportsTheFileAndShutdownLeavesItAlone) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
    backend_.messages.clear();
    MakeSpecial(SettingsPath(), fifo);

    TForm1& f = Create();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "ファイル " + SettingsPath().string() + " は開けません。 Invalid argument ");
    EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(f.edt_TimerName0[1], "") << "the load stops at the file";

    Destroy();  // a failed load is not saved over
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(StillSpecial(SettingsPath(), fifo));
  }
}

TEST_F(SpecialSettingsFileTest, ShutdownAfterTheFileTurnedSpecialReportsItAndLeavesItAlone) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
    backend_.messages.clear();
    fs::remove(SettingsPath());
    Create();
    MakeSpecial(SettingsPath(), fifo);

    Destroy();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "ファイル " + SettingsPath().string() + " は開けません。 Invalid argument ");
    EXPECT_TRUE(StillSpecial(SettingsPath(), fifo));
  }
}

class SpecialSoundFileTest : public DialogTest {};

TEST_F(SpecialSoundFileTest, PreviewRefusesItAndTheDialogStaysOpen) {
  AddDefaultSounds();
  Create();
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
    backend_.messages.clear();
    MakeSpecial(ProgramDir() / "mp3" / "Sound-3.mp3", fifo);
    OpenSettings(3, [this](TForm2& d) {
      d.ch_Sound->Click();
      d.btn_Play->Click();
      EXPECT_TRUE(d.Showing());
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].text, "Could not open resource for reading.");
      EXPECT_FALSE(PreviewDevice().IsPlaying());
      d.btn_Cancel->Click();
    });
  }
}

}  // namespace
}  // namespace zk::test
