// The settings file across start-up, the dialog's save and shutdown, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless/support/MainWindowFixture.h"
#include "platform/Application.h"
#include "platform/Exception.h"

namespace zk::test {
namespace {

// Reads in binary mode so the BOM and CRLF line ends survive and files compare byte for byte.
std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Expected files kept in the source tree, found through the build's ZELKIT_SOURCE_DIR.
std::string Fixture(const char* name) {
  return FileBytes(std::filesystem::path(ZELKIT_SOURCE_DIR) / "tests/unit/settings_fixtures" /
                   name);
}

// The lines of one [DataN] section in the order they are written, each default except the hour
// `h`; the closing empty string becomes the blank line that follows a section once each line gets
// its "\r\n".
std::vector<std::string> SlotLines(int n, const std::string& h = "0") {
  return {"[Data" + std::to_string(n) + "]",
          "cb_Hr0=" + h,
          "cb_Min0=0",
          "cb_Sec0=0",
          "cb_Key0=0",
          "cb_KeyAdd0=0",
          "ch_Repeat0=0",
          "ch_Sound0=0",
          "s_cb_Sound0=Sound-" + std::to_string(n) + ".mp3",
          "ch_TextFlash0=0",
          "edt_TimerName0=タイマー" + std::to_string(n),
          "cb_TextFlashColor0=Red",
          ""};
}

using SettingsLifecycleTest = MainWindowTest;

TEST_F(SettingsLifecycleTest, WithoutAFileEveryDefaultAppliesAndTheFirstShutdownWritesIt) {
  TForm1& f = Create();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(f.Top(), 156);   // floor(600/2 - 288/2)
  EXPECT_EQ(f.Left(), 225);  // floor(800/2 - 349/2)
  EXPECT_EQ(f.ClientWidth(), 333);
  EXPECT_EQ(f.ClientHeight(), 249);
  // Each of the nine slots gets defaults named after its number, with a stopped timer and all
  // three indicator labels hidden.
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(f.edt_TimerName0[n], "タイマー" + std::to_string(n));
    EXPECT_EQ(f.gb(n).Caption(), "タイマー" + std::to_string(n));
    EXPECT_EQ(f.s_cb_Sound0[n], "Sound-" + std::to_string(n) + ".mp3");
    EXPECT_EQ(f.cb_TextFlashColor0[n], "Red");
    EXPECT_EQ(f.lbl_TM(n).Caption(), "00:00:00");
    EXPECT_FALSE(f.lbl_Fla(n).Visible() || f.lbl_Snd(n).Visible() || f.lbl_Rep(n).Visible());
    EXPECT_FALSE(f.tmCntDwn(n).Enabled());
  }
  Destroy();
  // Start-up without a file writes nothing; the first shutdown writes the whole file, compared
  // with a stored fixture.
  EXPECT_EQ(ReadSettingsBytes(), Fixture("first_shutdown.ini"));
}

TEST_F(SettingsLifecycleTest, OddWorkAreaSizesRoundTheDefaultPositionDown) {
  // A work area at (50, 30) that is 801 x 287: both halves end in .5, so the default corner has to
  // be rounded.
  backend_.os.workArea = {50, 30, 50 + 801, 30 + 287};
  TForm1& f = Create();
  EXPECT_EQ(f.Left(), 226);  // floor(400.5 - 174.5)
  EXPECT_EQ(f.Top(), -1);    // floor(143.5 - 144), the work area's corner not added
}

TEST_F(SettingsLifecycleTest, StoredPositionOffEveryScreenGivesTheDefaultPlacement) {
  // Stored client 300 x 200 gives an outer 316 x 239; the default corner (225, 156) comes from
  // the designed size.
  const TRect kPrimary{0, 0, 800, 600}, kRightOfIt{800, 0, 2080, 1024}, kLeftOfIt{-1024, 0, 0, 768};
  struct Case {
    const char* what;
    std::vector<TRect> screens;
    int top, left, wantTop, wantLeft;
  };
  // A stored window is kept only when its outer rectangle overlaps a screen: at left 800 it starts
  // on the right edge of an 800-wide screen, and at (-316, -239) its 316 x 239 outer size ends
  // exactly at (0, 0), so neither overlaps and both fall back to the default.
  const Case kCases[] = {
      {"far away", {kPrimary}, 5000, -5000, 156, 225},
      {"just beyond the right edge", {kPrimary}, 100, 800, 156, 225},
      {"ending where the screen begins", {kPrimary}, -239, -316, 156, 225},
      {"partly over the left edge", {kPrimary}, 100, -300, 100, -300},
      {"partly over the bottom edge", {kPrimary}, 590, 10, 590, 10},
      {"on the second screen", {kPrimary, kRightOfIt}, 500, 1000, 500, 1000},
      {"where the second screen was", {kPrimary}, 500, 1000, 156, 225},
      {"on a screen left of the primary", {kLeftOfIt, kPrimary}, 300, -900, 300, -900},
  };
  // Each case writes its own file and creates and destroys the window, so no case reads another's
  // saved placement.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    backend_.os.screens = c.screens;
    WriteSettings("[System]\r\nForm1Top2=" + std::to_string(c.top) +
                  "\r\nForm1Left2=" + std::to_string(c.left) +
                  "\r\nForm1ClientHeight2=200\r\nForm1ClientWidth2=300\r\n");
    TForm1& f = Create();
    EXPECT_EQ(f.Top(), c.wantTop);
    EXPECT_EQ(f.Left(), c.wantLeft);
    EXPECT_EQ(f.ClientHeight(), 200);
    EXPECT_EQ(f.ClientWidth(), 300);
    Destroy();
  }
}

TEST_F(SettingsLifecycleTest, FirstSaveOfOneSlotHoldsOnlyItsSectionAndShutdownAppendsTheRest) {
  TForm1& f = Create();
  f.cb_Hr0[5] = 2;
  // Saving one slot writes at once, before shutdown; with no file yet, the file holds only that
  // slot's section.
  f.SaveSlotSettings(5);
  std::vector<std::string> five = SlotLines(5, "2");
  std::string expected = "\xEF\xBB\xBF";
  for (const auto& l : five) expected += l + "\r\n";
  EXPECT_EQ(ReadSettingsBytes(), expected);

  Destroy();
  const std::string all = ReadSettingsBytes();
  const auto at = [&](const char* s) { return all.find(s); };
  // Offset 3 is just past the BOM: the section saved first keeps its place, and shutdown adds
  // [System] and the other slots after it.
  EXPECT_EQ(at("[Data5]"), 3u);
  EXPECT_LT(at("[Data5]"), at("[System]"));
  EXPECT_LT(at("[System]"), at("[Data1]"));
  EXPECT_LT(at("[Data4]"), at("[Data6]"));
  // Searching from offset 4 checks that [Data5] was not written a second time.
  EXPECT_EQ(all.find("[Data5]", 4), std::string::npos);
}

TEST_F(SettingsLifecycleTest, HandEditedFileIsReadAsWrittenAndRewrittenInTheStandardForm) {
  // Lower-case section and key names, spaces around "=", bare LF line ends, no BOM, a comment line
  // and an unknown section.
  WriteSettings(
      "; my timers\n[system]\nform1top2 = 40\nForm1Left2=-300\n[data3]\nCB_HR0=5\n"
      "cb_Min0 = 07\nch_Repeat0=2\nch_TextFlash0=-1\nch_Sound0=yes\n"
      "edt_TimerName0=  tea\u3000\ncb_TextFlashColor0=navy\n[Notes]\nkeep me\n",
      /*withBom=*/false);
  TForm1& f = Create();
  EXPECT_EQ(f.Top(), 40);
  EXPECT_EQ(f.Left(), -300);  // partly off the screen, applied unchanged
  EXPECT_EQ(f.cb_Hr0[3], 5);
  EXPECT_EQ(f.cb_Min0[3], 7);
  // Flags read as numbers: 2 and -1 count as on, while "yes" is not a number and counts as off.
  EXPECT_EQ(f.ch_Repeat0[3], kTrue);
  EXPECT_EQ(f.ch_TextFlash0[3], kTrue);
  EXPECT_EQ(f.ch_Sound0[3], kFalse);
  // Leading spaces are dropped; the trailing ideographic space stays.
  EXPECT_EQ(f.edt_TimerName0[3], "tea\u3000");
  EXPECT_EQ(f.gb(3).Caption(), "tea\u3000");
  // Hour 5 and minute "07" give the caption "05:07:00".
  EXPECT_EQ(f.lbl_TM(3).Caption(), "05:07:00");
  EXPECT_TRUE(f.lbl_Rep(3).Visible());
  Destroy();
  const std::string saved = ReadSettingsBytes();
  // Rewritten with a BOM and CRLF: the section keeps its lower-case spelling, keys get their
  // standard spelling, and values are written as read (07 as 7, 2 and -1 as 1, "yes" as 0).
  EXPECT_EQ(saved.rfind("\xEF\xBB\xBF[system]\r\nForm1Top2=40\r\nForm1Left2=-300\r\n", 0), 0u);
  EXPECT_NE(saved.find("[data3]\r\ncb_Hr0=5\r\ncb_Min0=7\r\nch_Repeat0=1\r\nch_TextFlash0=1\r\n"
                       "ch_Sound0=0\r\nedt_TimerName0=tea\u3000\r\ncb_TextFlashColor0=navy\r\n"),
            std::string::npos);
  // The unknown section survives with its line, followed by a blank line like every section.
  EXPECT_NE(saved.find("[Notes]\r\nkeep me\r\n\r\n"), std::string::npos);
  // Comment lines are not kept.
  EXPECT_EQ(saved.find("my timers"), std::string::npos);
  // The first line break is a CRLF, not a bare LF.
  EXPECT_EQ(saved.find('\n', 0), saved.find("\r\n") + 1);
}

TEST_F(SettingsLifecycleTest, UndecodableFileFailsToLoadAndIsNeverOverwritten) {
  // The length is given as 16 because the bytes hold zeros that would end a plain literal.
  const std::string utf16 = std::string("\xFF\xFE[\0D\0a\0t\0a\0001\0]\0", 16);
  const std::string cp932 = "[Data1]\r\nedt_TimerName0=\x83\x5E\x83\x43\x83\x7D\r\n";
  for (const std::string& bytes : {utf16, cp932}) {
    // Messages from the previous byte sequence are cleared so the count below is per file.
    backend_.messages.clear();
    WriteSettings(bytes, /*withBom=*/false);
    TForm1& f = Create();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません.");
    EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
    // The load fails before any slot is filled, so the group keeps its designed caption.
    EXPECT_EQ(f.edt_TimerName0[1], "");
    EXPECT_EQ(f.gb(1).Caption(), "名称１");
    EXPECT_EQ(Application().HintPause, 500) << "creation stops at the failing load";
    // With the load failed, saving a slot throws rather than write over the file.
    EXPECT_THROW(f.SaveSlotSettings(1), Exception);
    Destroy();
    // Neither the save nor shutdown touched the file.
    EXPECT_EQ(ReadSettingsBytes(), bytes);
  }
}

TEST_F(SettingsLifecycleTest, MinimisedWindowSavesItsRestoredPlacement) {
  TForm1& f = Create();
  // Moved to (300, 120) and widened before minimising, so the saved values cannot be the designed
  // ones.
  f.SetBounds(300, 120, f.Width(), f.Height());
  f.SetClientWidth(400);
  f.btn_MinimizeClick();
  Destroy();
  const std::string saved = ReadSettingsBytes();
  // The minimised window saves where it will be restored: top 120, left 300, the unchanged client
  // height 249 and the new width 400.
  EXPECT_NE(saved.find("Form1Top2=120\r\nForm1Left2=300\r\nForm1ClientHeight2=249\r\n"
                       "Form1ClientWidth2=400\r\n"),
            std::string::npos);
}

TEST_F(SettingsLifecycleTest, CompactModeSavesTheBorderlessWindowWhichTheNextStartFrames) {
  TForm1& f = Create();
  // Going compact drops the frame but keeps the client where it was, so the window's corner moves
  // by the frame's left 8 and top 31.
  f.FormDblClick();
  EXPECT_EQ(f.Top(), 156 + 31);
  EXPECT_EQ(f.Left(), 225 + 8);
  Destroy();
  // Shutdown in compact mode saves the borderless window's corner (187, 233).
  EXPECT_NE(ReadSettingsBytes().find("Form1Top2=187\r\nForm1Left2=233\r\nForm1ClientHeight2=249\r\n"
                                     "Form1ClientWidth2=333\r\n"),
            std::string::npos);
  TForm1& again = Create();
  // A new start is never compact: the framed window is placed with its outer corner at the saved
  // point.
  EXPECT_FALSE(again.compact);
  EXPECT_EQ(again.BorderStyle(), TBorderStyle::bsSizeable);
  EXPECT_EQ(again.Top(), 187);
  EXPECT_EQ(again.Left(), 233);
}

// The smallest outer size is 80 x 50 (client 64 x 11 in the headless frame of 8, 31, 8, 8),
// whether the frame is known when the settings are read or, as on X11, only once the window is
// shown.
TEST_F(SettingsLifecycleTest, StoredClientSizesAreHeldToTheSmallestOuterSize) {
  struct Case {
    const char* what;
    std::string height, width;
    int wantClientWidth, wantClientHeight;
  };
  // Client 64 x 11 plus the frame's 16 x 39 gives the smallest outer 80 x 50; anything below it,
  // zero and negative values included, comes back as 64 x 11.
  const Case kCases[] = {
      {"the smallest size", "11", "64", 64, 11}, {"a pixel above it", "12", "65", 65, 12},
      {"a pixel below it", "10", "63", 64, 11},  {"hand-edited, small", "5", "10", 64, 11},
      {"nothing and less", "0", "-20", 64, 11},
  };
  // Every case runs with the frame known at creation and again with it reported only when shown.
  for (const bool toldWhenShown : {false, true}) {
    backend_.framesToldWhenShown = toldWhenShown;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (toldWhenShown ? ", frame told when shown" : ""));
      WriteSettings("[System]\r\nForm1Top2=100\r\nForm1Left2=120\r\nForm1ClientHeight2=" +
                    c.height + "\r\nForm1ClientWidth2=" + c.width + "\r\n");
      TForm1& f = Create();
      // Shown before checking, so a frame reported only at Show has been applied.
      f.Show();
      EXPECT_EQ(f.ClientWidth(), c.wantClientWidth);
      EXPECT_EQ(f.ClientHeight(), c.wantClientHeight);
      EXPECT_EQ(f.Width(), c.wantClientWidth + 16);
      EXPECT_EQ(f.Height(), c.wantClientHeight + 39);
      EXPECT_EQ(f.Left(), 120);
      EXPECT_EQ(f.Top(), 100);
      Destroy();
    }
  }
}

TEST_F(SettingsLifecycleTest, ABoardShrunkToItsSmallestSizeComesBackAtThatSize) {
  for (const bool toldWhenShown : {false, true}) {
    SCOPED_TRACE(toldWhenShown ? "frame told when shown" : "frame known from the start");
    backend_.framesToldWhenShown = toldWhenShown;
    // Removing the file makes each round start from the defaults.
    std::filesystem::remove(SettingsPath());
    TForm1& f = Create();
    f.Show();
    f.SetWidth(10);
    f.SetHeight(10);
    EXPECT_EQ(f.Width(), 80);
    EXPECT_EQ(f.Height(), 50);
    Destroy();
    // The outer 80 x 50 less the frame is saved as client 64 x 11.
    EXPECT_NE(ReadSettingsBytes().find("Form1ClientHeight2=11\r\nForm1ClientWidth2=64\r\n"),
              std::string::npos);
    // Two starts in a row check that a start which reads and rewrites the smallest size does not
    // grow it.
    for (int start = 1; start <= 2; ++start) {
      TForm1& again = Create();
      again.Show();
      EXPECT_EQ(again.Width(), 80) << "start " << start;
      EXPECT_EQ(again.Height(), 50) << "start " << start;
      Destroy();
    }
  }
}

TEST_F(SettingsLifecycleTest, RenamedExecutableStartsFromDefaultsAndCreatesItsOwnFile) {
  WriteSettings("[Data1]\r\nedt_TimerName0=old\r\n");
  // The settings file is named after the executable's stem, so "Kitchen" reads and writes its own
  // file and the old one is not loaded.
  Application().SetExeName((ProgramDir() / "Kitchen.bin").string());
  TForm1& f = Create();
  EXPECT_EQ(f.edt_TimerName0[1], "タイマー1");
  Destroy();
  EXPECT_TRUE(std::filesystem::exists(ProgramDir() / u8"Kitchen_ユーザー設定.ini"));
  // ReadSettingsBytes still reads the Zelkit file, which shutdown left with its old content.
  EXPECT_NE(ReadSettingsBytes().find("edt_TimerName0=old"), std::string::npos);
}

TEST_F(SettingsLifecycleTest, StartupSwitchesOffASoundWhoseFileIsMissing) {
  // Only Sound-2.mp3 exists; slot 2 has no stored sound and uses that default name.
  std::filesystem::copy_file(std::filesystem::path(ZELKIT_SOURCE_DIR) / "mp3/Sound-2.mp3",
                             ProgramDir() / "mp3/Sound-2.mp3");
  // A directory whose name ends in .mp3, to check that only files count.
  std::filesystem::create_directory(ProgramDir() / "mp3/folder.mp3");
  WriteSettings(
      "[Data1]\r\nch_Sound0=1\r\ns_cb_Sound0=gone.mp3\r\n[Data2]\r\nch_Sound0=1\r\n"
      "[Data3]\r\nch_Sound0=1\r\ns_cb_Sound0=folder.mp3\r\n[Data4]\r\ns_cb_Sound0=gone.mp3\r\n");
  TForm1& f = Create();
  EXPECT_EQ(f.ch_Sound0[1], kFalse);
  // Slot 1's sound is switched off, yet its player still holds the path of the missing file.
  EXPECT_EQ(f.MediaPlayer(1).FileName(), (ProgramDir() / "mp3" / "gone.mp3").string());
  EXPECT_FALSE(f.lbl_Snd(1).Visible());
  EXPECT_EQ(f.ch_Sound0[2], kTrue);
  EXPECT_EQ(f.MediaPlayer(2).FileName(), (ProgramDir() / "mp3" / "Sound-2.mp3").string());
  EXPECT_TRUE(f.lbl_Snd(2).Visible());
  EXPECT_EQ(f.ch_Sound0[3], kFalse) << "a folder is not a sound file";
  EXPECT_EQ(f.MediaPlayer(4).FileName(), "") << "sound off: the player is not pointed anywhere";
  Destroy();
  // The switched-off sound is saved as off, with its file name kept.
  EXPECT_NE(ReadSettingsBytes().find("ch_Sound0=0\r\ns_cb_Sound0=gone.mp3"), std::string::npos);
}

}  // namespace
}  // namespace zk::test
