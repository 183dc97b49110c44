// The flash sequence after an expiry, step by step.
#include <gtest/gtest.h>

#include "headless/support/MainWindowFixture.h"

namespace zk::test {
namespace {

class FlashTest : public MainWindowTest {
 protected:
  void SetUp() override { Create(); }
  // Runs slot n to its expiry (a 1-second period) and records its colour every `step` ms.
  std::vector<TColor> ColoursAfterExpiry(int n, int steps, int stepMs = 200) {
    // The left click starts slot n and, with a 1-second period, the 1000 ms advance lands on the
    // expiry, so colours[0] is the colour at expiry and colours[i] the colour after i steps.
    Click(Form().gb(n), TMouseButton::mbLeft);
    Advance(1000);
    std::vector<TColor> colours{Form().gb(n).Color()};
    for (int i = 0; i < steps; ++i) {
      Advance(stepMs);
      colours.push_back(Form().gb(n).Color());
    }
    return colours;
  }
};

TEST_F(FlashTest, WithoutRepeatShowsTheFlashColourThreeTimesAndEndsIdle) {
  SetSlot(1, 0, 0, 1, /*repeat=*/false, /*flash=*/true, "Lime");
  const TColor I = kIdleColor, F = clLime;
  // iTextFlashCnt0 starts at 7 and drops by one per 200 ms step. The flash colour shows at counts
  // 6, 4 and 2 and idle at the odd counts. At count 0 the timer stops, so steps 7 and 8 stay idle.
  EXPECT_EQ(ColoursAfterExpiry(1, 8), (std::vector<TColor>{I, F, I, F, I, F, I, I, I}));
  EXPECT_FALSE(Form().tmTextFlash(1).Enabled());
  EXPECT_EQ(Form().iTextFlashCnt0[1], 0);
}

TEST_F(FlashTest, WithRepeatDipsToIdleThreeTimesAndGoesOnInTheFlashColour) {
  SetSlot(1, 0, 0, 5, /*repeat=*/true, /*flash=*/true, "yellow");
  Click(Form().gb(1), TMouseButton::mbLeft);
  Advance(5000);
  std::vector<TColor> colours{Form().gb(1).Color()};
  for (int i = 0; i < 7; ++i) {
    Advance(200);
    colours.push_back(Form().gb(1).Color());
  }
  const TColor I = kIdleColor, F = clYellow;
  // With repeat the panel keeps the flash colour at expiry and dips to idle at counts 5, 3 and 1,
  // while the countdown timer stays enabled for the next period.
  EXPECT_EQ(colours, (std::vector<TColor>{F, F, I, F, I, F, I, F}));
  EXPECT_TRUE(Form().tmCntDwn(1).Enabled());
}

TEST_F(FlashTest, EachStepFromSixToOneIsPaintedAtOnceTheLastIsNot) {
  SetSlot(1, 0, 0, 1, false, true, "Red");
  Click(Form().gb(1), TMouseButton::mbLeft);
  Advance(1000);
  const int before = PaintOf(Form().gb(1)).repaints;
  Advance(1200);
  // 1200 ms is six steps, counts 6 down to 1, each forcing one repaint; the seventh step, count 0,
  // ends the sequence without one.
  EXPECT_EQ(PaintOf(Form().gb(1)).repaints, before + 6);
  Advance(200);
  EXPECT_EQ(PaintOf(Form().gb(1)).repaints, before + 6);
}

TEST_F(FlashTest, StopDuringTheSequenceEndsItIdleAndKeepsTheCount) {
  SetSlot(1, 0, 0, 1, true, true, "Red");
  ColoursAfterExpiry(1, 3);
  Click(Form().gb(1), TMouseButton::mbRight);
  EXPECT_FALSE(Form().tmTextFlash(1).Enabled());
  EXPECT_EQ(Form().gb(1).Color(), kIdleColor);
  // Three steps took the count from 7 to 4. The right click disables the flash timer but leaves
  // that value, and nothing resumes in the 2000 ms after.
  EXPECT_EQ(Form().iTextFlashCnt0[1], 4);
  Advance(2000);
  EXPECT_EQ(Form().gb(1).Color(), kIdleColor);
}

TEST_F(FlashTest, SlotTwoFlashesFirstAfterTenMillisecondsThenEveryTwoHundred) {
  SetSlot(2, 0, 0, 1, false, true, "Red");
  Click(Form().gb(2), TMouseButton::mbLeft);
  Advance(1000);
  // Slot 2's first step comes 10 ms after the expiry: at 9 ms the count is still 7, at 10 ms it is
  // 6, and the next step follows a full 200 ms later.
  Advance(9);
  EXPECT_EQ(Form().iTextFlashCnt0[2], 7);
  Advance(1);
  EXPECT_EQ(Form().iTextFlashCnt0[2], 6);
  Advance(199);
  EXPECT_EQ(Form().iTextFlashCnt0[2], 6);
  Advance(1);
  EXPECT_EQ(Form().iTextFlashCnt0[2], 5);
  // A later sequence is 200 ms apart from its first step.
  Advance(2000);
  Click(Form().gb(2), TMouseButton::mbLeft);
  Advance(1000 + 199);
  EXPECT_EQ(Form().iTextFlashCnt0[2], 7);
  Advance(1);
  EXPECT_EQ(Form().iTextFlashCnt0[2], 6);
}

TEST_F(FlashTest, SlotOneTakesTwoHundredMillisecondsForItsFirstStep) {
  SetSlot(1, 0, 0, 1, false, true, "Red");
  Click(Form().gb(1), TMouseButton::mbLeft);
  // This is one millisecond short of the first step, 200 ms past the 1000 ms expiry.
  Advance(1199);
  EXPECT_EQ(Form().iTextFlashCnt0[1], 7);
  Advance(1);
  EXPECT_EQ(Form().iTextFlashCnt0[1], 6);
}

TEST_F(FlashTest, FlashSwitchedOffMidSequenceShowsTheRunningColourOnEvenSteps) {
  SetSlot(1, 0, 0, 5, true, true, "Red");
  Click(Form().gb(1), TMouseButton::mbLeft);
  Advance(5000 + 200);
  // At 5200 ms one step has run (count 6). With the flash then off, the count-5 step stays idle
  // and the count-4 step shows the running colour instead of the flash colour.
  Form().ch_TextFlash0[1] = kFalse;
  Advance(200);
  EXPECT_EQ(Form().gb(1).Color(), kIdleColor);
  Advance(200);
  EXPECT_EQ(Form().gb(1).Color(), kRunningColor);
}

TEST_F(FlashTest, AStartEndsTheFlashOfTheLastExpiry) {
  SetSlot(3, 0, 0, 2, false, true, "Red");
  Click(Form().gb(3), TMouseButton::mbLeft);
  Advance(2000 + 300);
  // This is 300 ms into the flash of the 2-second slot. The restart disables the flash timer, and
  // 1500 ms on, still before the next expiry, the panel is steady and counting.
  Click(Form().gb(3), TMouseButton::mbLeft);
  EXPECT_FALSE(Form().tmTextFlash(3).Enabled());
  Advance(1500);
  EXPECT_EQ(Form().gb(3).Color(), clRed);
  EXPECT_TRUE(Form().tmCntDwn(3).Enabled());
}

TEST_F(FlashTest, UnknownColourDuringAStepIsReportedAndTheSequenceStillEnds) {
  SetSlot(1, 0, 0, 1, false, true, "Red");
  Click(Form().gb(1), TMouseButton::mbLeft);
  Advance(1000);
  Form().cb_TextFlashColor0[1] = "Pink";
  Advance(1400);
  // The colour name is looked up at counts 6, 4 and 2, and each failed lookup reports once. 1400
  // ms covers all seven steps, so the sequence still ends.
  EXPECT_EQ(Messages().size(), 3u);  // the three even steps
  EXPECT_FALSE(Form().tmTextFlash(1).Enabled());
  EXPECT_EQ(Form().gb(1).Color(), kIdleColor);
}

}  // namespace
}  // namespace zk::test
