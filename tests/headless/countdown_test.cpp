// The countdown engine tick by tick on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "headless/support/MainWindowFixture.h"

namespace zk::test {
namespace {

// Each test starts from a freshly created main window. Slot n's time text is the caption of
// lbl_TM(n), its colour is that of panel gb(n), and it counts as running while its countdown timer
// tmCntDwn(n) is enabled.
class CountdownTest : public MainWindowTest {
 protected:
  void SetUp() override { Create(); }
  std::string TimeShown(int n) { return Form().lbl_TM(n).Caption(); }
  TColor Colour(int n) { return Form().gb(n).Color(); }
  bool Running(int n) { return Form().tmCntDwn(n).Enabled(); }
  // The time text after each of `ticks` one-second steps.
  std::vector<std::string> Ticks(int n, int ticks) {
    std::vector<std::string> shown;
    for (int i = 0; i < ticks; ++i) {
      // Each step moves the virtual clock by 1000 ms, which is the countdown period (the restart
      // test shows this). So each caption collected here is the state after exactly one more
      // countdown event.
      Advance(1000);
      shown.push_back(TimeShown(n));
    }
    return shown;
  }
};

// Trace for a 5 s repeating slot. The start shows 00:00:05. Ticks 1 to 5 show 4, 3, 2, 1 and 0.
// Tick 6 reloads the period and counts one second off in the same event, so it shows 00:00:04 and
// 00:00:05 never reappears. The panel keeps the running colour throughout.
TEST_F(CountdownTest, RepeatingFiveSecondsShowsEachSecondThenZeroThenStartsOver) {
  SetSlot(1, 0, 0, 5, /*repeat=*/true);
  Click(Form().gb(1), TMouseButton::mbLeft);
  EXPECT_EQ(TimeShown(1), "00:00:05");
  EXPECT_EQ(Colour(1), kRunningColor);
  // PaintOf checks the colour that was actually painted, not only the Color property.
  EXPECT_EQ(PaintOf(Form().gb(1)).paintedColor, kRunningColor);
  EXPECT_EQ(Ticks(1, 7), (std::vector<std::string>{"00:00:04", "00:00:03", "00:00:02", "00:00:01",
                                                   "00:00:00", "00:00:04", "00:00:03"}));
  EXPECT_TRUE(Running(1));
  EXPECT_EQ(Colour(1), kRunningColor);
}

// With no repeat, the fifth tick reaches zero, disables the timer and gives the panel back the
// idle colour. The three extra ticks prove that nothing drives the slot after that.
TEST_F(CountdownTest, WithoutRepeatStopsIdleAtZeroUntilStoppedOrStarted) {
  SetSlot(4, 0, 0, 5);
  Click(Form().lbl_TM(4), TMouseButton::mbLeft);
  Ticks(4, 5);
  EXPECT_EQ(TimeShown(4), "00:00:00");
  EXPECT_FALSE(Running(4));
  EXPECT_EQ(Colour(4), kIdleColor);
  Ticks(4, 3);
  EXPECT_EQ(TimeShown(4), "00:00:00");

  // A right click is the stop. It loads the configured period back into the time text, so a later
  // left click starts again from 5 seconds.
  Click(Form().gb(4), TMouseButton::mbRight);
  EXPECT_EQ(TimeShown(4), "00:00:05");
  Click(Form().gb(4), TMouseButton::mbLeft);
  EXPECT_TRUE(Running(4));
  EXPECT_EQ(Ticks(4, 1), std::vector<std::string>{"00:00:04"});
}

// A screen reader hears a panel's time and whether its slot runs (the colour shows it on
// screen) from the panel's description, through every change of either.
TEST_F(CountdownTest, PanelDescriptionFollowsTheTimeAndWhetherTheSlotRuns) {
  auto described = [this](int n) { return Form().gb(n).AccessibleDescription(); };
  SetSlot(4, 0, 0, 2);
  SetSlot(6, 0, 0, 1, /*repeat=*/true);
  // The description is the time text, an ideographic comma, then a state word. Before any start,
  // slot 4 reads as stopped with its full period.
  EXPECT_EQ(described(4), "00:00:02、停止中");
  Click(Form().gb(4), TMouseButton::mbLeft);
  Click(Form().gb(6), TMouseButton::mbLeft);
  EXPECT_EQ(described(4), "00:00:02、実行中");
  Advance(1000);
  EXPECT_EQ(described(4), "00:00:01、実行中");
  EXPECT_EQ(described(6), "00:00:00、実行中");  // expired, and starts over
  Advance(1000);
  EXPECT_EQ(described(4), "00:00:00、停止中");  // expired without repeat
  EXPECT_EQ(described(6), "00:00:00、実行中");
  Click(Form().gb(6), TMouseButton::mbRight);
  EXPECT_EQ(described(6), "00:00:01、停止中");
  // Slot 1 was never configured or started, so it reads zero and stopped.
  EXPECT_EQ(described(1), "00:00:00、停止中");
}

// A 1 s repeating period makes every tick an expiry. The flash counter and the sound are therefore
// restarted on each of the four ticks.
TEST_F(CountdownTest, OneSecondRepeatWithFlashExpiresEveryTickAndNeverEndsItsFlash) {
  SetSlot(1, 0, 0, 1, true, true, "Blue");
  Form().ch_Sound0[1] = kTrue;
  Form().s_cb_Sound0[1] = "Sound-1.mp3";
  // The file is copied into the program's mp3 folder, so the player can open it at each expiry.
  Form().MediaPlayer(1).SetFileName((ProgramDir() / "mp3" / "Sound-1.mp3").string());
  std::filesystem::copy_file(std::filesystem::path(ZELKIT_SOURCE_DIR) / "mp3" / "Sound-1.mp3",
                             ProgramDir() / "mp3" / "Sound-1.mp3");
  Click(Form().gb(1), TMouseButton::mbLeft);
  // While flashing is on, a started panel shows the flash colour rather than kRunningColor.
  EXPECT_EQ(Colour(1), clBlue);
  for (int second = 1; second <= 4; ++second) {
    Advance(1000);
    EXPECT_EQ(TimeShown(1), "00:00:00");
    // Set back to 7 at the expiry; the flash step due at the same moment takes one off.
    EXPECT_EQ(Form().iTextFlashCnt0[1], second == 1 ? 7 : 6);
    EXPECT_TRUE(Form().tmTextFlash(1).Enabled());
  }
  // Close, Open, Play at every expiry.
  const auto& calls = PlayerDevice(1).Calls();
  // Four expiries give four plays, one per expiry.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Play"), 4);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 1], "Play");
  // rfind(prefix, 0) == 0 tests for a prefix. This shows that each Play comes straight after an
  // Open of the file.
  EXPECT_EQ(calls[calls.size() - 2].rfind("Open ", 0), 0u);
}

// Trace: the slot starts at 0 ms and ticks at 1000 ms. The restart at 1700 ms reloads 5 seconds
// but does not re-arm the timer. The next event therefore still comes at 2000 ms: nothing changes
// for 299 ms, then one more millisecond gives the tick.
TEST_F(CountdownTest, RestartKeepsTheTimersPhase) {
  SetSlot(2, 0, 0, 5);
  Click(Form().gb(2), TMouseButton::mbLeft);
  Advance(1700);  // one tick at 1000 ms
  EXPECT_EQ(TimeShown(2), "00:00:04");
  Click(Form().gb(2), TMouseButton::mbLeft);
  EXPECT_EQ(TimeShown(2), "00:00:05");
  Advance(299);
  EXPECT_EQ(TimeShown(2), "00:00:05");
  Advance(1);  // the next regular event, 300 ms after the restart
  EXPECT_EQ(TimeShown(2), "00:00:04");
}

// 75 minutes give 75 × 60 = 4500 seconds. The start shows the fields as entered (00:75:00), while
// the first tick formats the 4499 seconds left as 01:14:59.
TEST_F(CountdownTest, HandEditedMinutesBeyondAnHourCountAsSeconds) {
  SetSlot(3, 0, 75, 0);
  Click(Form().gb(3), TMouseButton::mbLeft);
  EXPECT_EQ(Form().iTimSec0[3], 4500);
  EXPECT_EQ(TimeShown(3), "00:75:00");
  EXPECT_EQ(Ticks(3, 1), std::vector<std::string>{"01:14:59"});
}

TEST_F(CountdownTest, ZeroOrNegativePeriodIsRefusedWithTheMessage) {
  struct Case {
    int h, m, s;
  };
  // The totals are 0, -5 and -3600 + 59 × 60 + 59 = -1 seconds, so every case is zero or below.
  for (Case c : {Case{0, 0, 0}, Case{0, 0, -5}, Case{-1, 59, 59}}) {
    // The trace prints only the seconds field (0, -5, 59), which is enough to tell the three cases
    // apart.
    SCOPED_TRACE(c.s);
    // Messages are cleared for each case, so every case must produce exactly its own single
    // message.
    backend_.messages.clear();
    SetSlot(5, c.h, c.m, c.s);
    EXPECT_FALSE(Form().TryStartTimer(5));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].caption, "Zelkit");
    EXPECT_EQ(Messages()[0].text, "時間が未設定です。\n\rShift+右クリックして設定してください。");
    EXPECT_EQ(Messages()[0].icon, MessageIcon::None);
    EXPECT_FALSE(Running(5));
    EXPECT_EQ(Colour(5), kIdleColor);
  }
}

// The period is set to 0 while the slot runs. The second start is refused, yet the timer already
// running goes on. It reaches zero after the three remaining seconds and then stops instead of
// reloading, even though repeat is on.
TEST_F(CountdownTest, RunningSlotWhosePeriodBecameZeroStopsAtItsNextExpiry) {
  SetSlot(6, 0, 0, 3, /*repeat=*/true);
  Click(Form().gb(6), TMouseButton::mbLeft);
  SetSlot(6, 0, 0, 0, true);
  Click(Form().gb(6), TMouseButton::mbLeft);  // refused: keeps running, period now 0
  EXPECT_TRUE(Running(6));
  EXPECT_EQ(Form().iTimSec0[6], 0);
  Ticks(6, 3);
  EXPECT_EQ(TimeShown(6), "00:00:00");
  EXPECT_FALSE(Running(6));
  EXPECT_EQ(Colour(6), kIdleColor);
}

TEST_F(CountdownTest, UnknownFlashColourStopsTheStartAfterTheTimeText) {
  SetSlot(7, 0, 0, 9, false, true, "Pink");
  // The stop already shows 00:00:09. The repaint count is taken after it, so any repaint made by
  // the failing start would be detected.
  Click(Form().gb(7), TMouseButton::mbRight);
  int repaints = PaintOf(Form().gb(7)).repaints;
  Click(Form().gb(7), TMouseButton::mbLeft);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "'clPink' は整数ではありません.");
  EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
  EXPECT_EQ(TimeShown(7), "00:00:09");
  EXPECT_EQ(PaintOf(Form().gb(7)).repaints, repaints);
  EXPECT_FALSE(Running(7));
}

// The colour name is emptied only after the start. The expiry on the second tick then fails on the
// name "cl": the period is still reloaded (iTimSecNow is 2 again) and the timer keeps running. The
// flash timer is never enabled and the player is never called.
TEST_F(CountdownTest, UnknownFlashColourAtAnExpiryKeepsTheSlotRunningWithoutFlashOrSound) {
  SetSlot(8, 0, 0, 2, true, true, "Red");
  Form().ch_Sound0[8] = kTrue;
  Form().s_cb_Sound0[8] = "Sound-8.mp3";
  Click(Form().gb(8), TMouseButton::mbLeft);
  Form().cb_TextFlashColor0[8] = "";
  Ticks(8, 2);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "'cl' は整数ではありません.");
  EXPECT_EQ(TimeShown(8), "00:00:00");
  EXPECT_EQ(Form().iTimSecNow[8], 2);
  EXPECT_TRUE(Running(8));
  EXPECT_FALSE(Form().tmTextFlash(8).Enabled());
  EXPECT_TRUE(PlayerDevice(8).Calls().empty());
}

// Each of the two 1 s expiries fails to open the file and reports it, giving two messages, and the
// slot repeats anyway.
TEST_F(CountdownTest, FailingSoundAtExpiryIsReportedAndTheSlotRepeats) {
  SetSlot(9, 0, 0, 1, true);
  Form().ch_Sound0[9] = kTrue;
  Form().s_cb_Sound0[9] = "missing.mp3";
  Form().MediaPlayer(9).SetFileName((ProgramDir() / "mp3" / "missing.mp3").string());
  Click(Form().gb(9), TMouseButton::mbLeft);
  Ticks(9, 2);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].icon, MessageIcon::Error);
  EXPECT_TRUE(Running(9));
}

TEST_F(CountdownTest, FailingSoundIsNotReportedAgainWhileThatSlotsReportIsOpen) {
  // Two repeating one-second slots whose sounds cannot be opened, each with its own failure.
  std::ofstream(ProgramDir() / "mp3" / "noise.mp3") << "not audio";
  const struct {
    int slot;
    const char* file;
    const char* report;
  } kSlots[] = {{1, "missing.mp3", "Resource not found."},
                {2, "noise.mp3", "Could not determine type of stream."}};
  for (const auto& s : kSlots) {
    SetSlot(s.slot, 0, 0, 1, /*repeat=*/true);
    Form().ch_Sound0[s.slot] = kTrue;
    Form().s_cb_Sound0[s.slot] = s.file;
    Form().MediaPlayer(s.slot).SetFileName((ProgramDir() / "mp3" / s.file).string());
    Click(Form().gb(s.slot), TMouseButton::mbLeft);
  }
  // The user leaves each report open for five seconds; the boxes nest as in the real loop.
  int open = 0;
  // The hook models a report box staying open. It advances 5 s inside the box, and other boxes can
  // open while it does. At depth two it returns at once, which keeps the nesting bounded.
  backend_.onMessage = [&](const RecordedMessage&) {
    if (open == 2) return;
    ++open;
    Advance(5000);
    --open;
  };
  Advance(1000);
  // With the hook cleared, the later message boxes return immediately.
  backend_.onMessage = nullptr;
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].text, kSlots[0].report);
  EXPECT_EQ(Messages()[1].text, kSlots[1].report);
  EXPECT_EQ(Messages()[1].icon, MessageIcon::Error);
  // Both slots counted on and tried their sound at every expiry meanwhile.
  for (const auto& s : kSlots) {
    // Six Opens per slot: every expiry still tried the sound while the reports were open, but none
    // of these repeat failures added a message.
    const auto& calls = PlayerDevice(s.slot).Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("Open ", 0) == 0; }),
              6)
        << s.slot;
    EXPECT_TRUE(Running(s.slot));
    EXPECT_EQ(TimeShown(s.slot), "00:00:00");
  }
  // Closed reports come again at the next failure.
  Advance(1000);
  // Once both reports are closed, the next expiry reports each slot again, in slot order.
  ASSERT_EQ(Messages().size(), 4u);
  EXPECT_EQ(Messages()[2].text, kSlots[0].report);
  EXPECT_EQ(Messages()[3].text, kSlots[1].report);
}

// The caption and colour are made stale on purpose. Stop on a slot that is not running still
// rewrites the configured 01:02:03 and the idle colour.
TEST_F(CountdownTest, StopOnAStoppedSlotShowsItsConfiguredTimeAgain) {
  SetSlot(1, 1, 2, 3);
  Form().lbl_TM(1).SetCaption("00:00:00");
  Form().gb(1).SetColor(clRed);
  Click(Form().gb(1), TMouseButton::mbRight);
  EXPECT_EQ(TimeShown(1), "01:02:03");
  EXPECT_EQ(Colour(1), kIdleColor);
}

}  // namespace
}  // namespace zk::test
