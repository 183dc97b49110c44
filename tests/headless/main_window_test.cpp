// The main window's creation, window behaviours and mouse commands on its panels.
#include <gtest/gtest.h>

#include "headless/support/MainWindowFixture.h"
#include "platform/Application.h"

namespace zk::test {
namespace {

class MainWindowBehaviourTest : public MainWindowTest {
 protected:
  void SetUp() override { Create(); }
};

TEST_F(MainWindowBehaviourTest, CreationPutsTheWindowOnTopAndSetsTheHintTimings) {
  EXPECT_TRUE(Form().Topmost());
  // The hint timings are in milliseconds: 100 before a hint appears, 20000 before it hides.
  EXPECT_EQ(Application().HintPause, 100);
  EXPECT_EQ(Application().HintHidePause, 20000);
  EXPECT_EQ(Form().Caption(), "Zelkit ver.1.20");
  EXPECT_EQ(Form().Color(), clCream);
  Form().Show();
  EXPECT_EQ(Form().gb(4).Hint(),
            "[左クリック]タイマー開始\u3000[右クリック]タイマー停止\u3000[Shift+右クリック]設定");
}

TEST_F(MainWindowBehaviourTest, PanelsStandInTheirGridPlaces) {
  // Columns are 98 px apart (92 wide plus 6) and rows 61 apart (60 high plus 1). Slot n sits in
  // column (n-1)%3 and row (n-1)/3, so slot 5 is at 102, 63.
  const int lefts[] = {4, 102, 200}, tops[] = {2, 63, 124};
  for (int n = 1; n <= 9; ++n) {
    const TGroupBox& gb = Form().gb(n);
    EXPECT_EQ(gb.Left(), lefts[(n - 1) % 3]) << n;
    EXPECT_EQ(gb.Top(), tops[(n - 1) / 3]) << n;
    EXPECT_EQ(gb.Width(), 92);
    EXPECT_EQ(gb.Height(), 60);
    EXPECT_EQ(Form().lbl_TM(n).Parent(), &gb);
  }
}

TEST_F(MainWindowBehaviourTest, SizeLimitsHoldFromStartUp) {
  EXPECT_EQ(Form().MinWidth(), 80);
  EXPECT_EQ(Form().MinHeight(), 50);
}

TEST_F(MainWindowBehaviourTest, CompactModeKeepsTheClientAreaAndReturnsToTheSamePlace) {
  TForm1& f = Form();
  f.SetBounds(100, 50, f.Width(), f.Height());
  f.SetClientWidth(400);
  f.FormDblClick();
  EXPECT_TRUE(f.compact);
  EXPECT_EQ(f.BorderStyle(), TBorderStyle::bsNone);
  EXPECT_EQ(f.Width(), 400);
  // Dropping the border keeps the client area in place. The window moves by 8 and 31 to 108, 81,
  // and its outer size becomes the 400 by 249 client size.
  EXPECT_EQ(f.Height(), 249);
  EXPECT_EQ(f.Left(), 108);
  EXPECT_EQ(f.Top(), 81);
  f.SetClientHeight(200);  // resized while compact
  f.FormDblClick();
  // Leaving compact mode puts the border back and restores the position from before, 100, 50.
  EXPECT_EQ(f.BorderStyle(), TBorderStyle::bsSizeable);
  EXPECT_EQ(f.Left(), 100);
  EXPECT_EQ(f.Top(), 50);
  EXPECT_EQ(f.ClientWidth(), 400);
  EXPECT_EQ(f.ClientHeight(), 249) << "the size recorded when compact mode was entered";
}

TEST_F(MainWindowBehaviourTest, NoResizeLeavesTheOuterSizeBelowEightyByFifty) {
  TForm1& f = Form();
  f.SetClientWidth(5);
  f.SetClientHeight(-4);
  // A client width of 5 and a negative client height would give outer sizes below the limits,
  // which hold the window at 80 by 50.
  EXPECT_EQ(f.Width(), 80);
  EXPECT_EQ(f.Height(), 50);
  f.FormDblClick();  // borderless: the client area is the whole window
  // Borderless, the same limit binds the whole window, so the client height stays 50 too.
  f.SetWidth(10);
  EXPECT_EQ(f.Width(), 80);
  EXPECT_EQ(f.ClientHeight(), 50);
}

TEST_F(MainWindowBehaviourTest, MouseReleasesDispatchByButtonAndShift) {
  TForm1& f = Form();
  SetSlot(5, 0, 0, 30);
  // A middle release only sets iSelectNum to 5; it starts nothing.
  Click(f.lbl_Fla(5), TMouseButton::mbMiddle);
  EXPECT_EQ(f.iSelectNum, 5);
  EXPECT_FALSE(f.tmCntDwn(5).Enabled());

  backend_.os.shiftDown = true;
  Click(f.lbl_Rep(5), TMouseButton::mbLeft);  // Shift makes no difference to the left button
  EXPECT_TRUE(f.tmCntDwn(5).Enabled());
  Click(f.lbl_Snd(5), TMouseButton::mbRight);  // Shift + right opens the settings, no stop
  EXPECT_TRUE(f.tmCntDwn(5).Enabled());
  backend_.os.shiftDown = false;
  // Without Shift the right button stops the slot and returns the panel to the idle colour.
  Click(f.lbl_TM(5), TMouseButton::mbRight);
  EXPECT_FALSE(f.tmCntDwn(5).Enabled());
  EXPECT_EQ(f.gb(5).Color(), kIdleColor);
}

TEST_F(MainWindowBehaviourTest, DoubleClickReleasesTwiceAndRestarts) {
  TForm1& f = Form();
  SetSlot(1, 0, 0, 10);
  // Both left releases of a double click start the slot, the second 600 ms after the first.
  Click(f.gb(1), TMouseButton::mbLeft);
  Advance(600);
  Click(f.gb(1), TMouseButton::mbLeft);
  Advance(400);
  EXPECT_EQ(f.lbl_TM(1).Caption(), "00:00:09");
}

TEST_F(MainWindowBehaviourTest, FillSlotPanelShowsNameTimeAndIndicators) {
  TForm1& f = Form();
  f.edt_TimerName0[6] = "パスタ";
  f.cb_Hr0[6] = 1;
  f.cb_Sec0[6] = 5;
  f.ch_Repeat0[6] = kTrue;
  f.ch_Sound0[6] = kTrue;
  // The time shows as two-digit hour, minute and second fields. Only the indicators whose flags
  // are set are visible, and flash is off here.
  f.FillSlotPanel(6);
  EXPECT_EQ(f.gb(6).Caption(), "パスタ");
  EXPECT_EQ(f.lbl_TM(6).Caption(), "01:00:05");
  EXPECT_FALSE(f.lbl_Fla(6).Visible());
  EXPECT_TRUE(f.lbl_Snd(6).Visible());
  EXPECT_TRUE(f.lbl_Rep(6).Visible());
  EXPECT_EQ(f.gb(6).Color(), kIdleColor);
}

}  // namespace
}  // namespace zk::test
