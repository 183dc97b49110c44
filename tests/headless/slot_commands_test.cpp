// The command line's slot commands on the board: each does what its hot key, a left click or a
// right click does.
#include <gtest/gtest.h>

#include "app/RunningCopyRequest.h"
#include "headless/support/MainWindowFixture.h"

namespace zk::test {
namespace {

const char* const kNoTime = "時間が未設定です。\n\rShift+右クリックして設定してください。";

class SlotCommandTest : public MainWindowTest {
 protected:
  void Command(RequestKind kind, int slot) { CarryOutSlotCommand(Form(), {kind, slot}); }
};

TEST_F(SlotCommandTest, ToggleStartAndStopActAsTheKeyAndTheButtons) {
  WriteSettings("[Data3]\r\ncb_Sec0=5\r\n[Data4]\r\ncb_Sec0=7\r\n");
  TForm1& f = Create();
  f.iSelectNum = 8;
  Command(RequestKind::Toggle, 3);
  EXPECT_TRUE(f.tmCntDwn(3).Enabled());
  EXPECT_EQ(f.gb(3).Color(), kRunningColor);
  Advance(2000);
  EXPECT_EQ(f.lbl_TM(3).Caption(), "00:00:03");
  Command(RequestKind::Toggle, 3);
  EXPECT_FALSE(f.tmCntDwn(3).Enabled());
  EXPECT_EQ(f.gb(3).Color(), kIdleColor);
  EXPECT_EQ(f.lbl_TM(3).Caption(), "00:00:05");

  // Start on a running slot starts it again from its full time, as a left click does.
  Command(RequestKind::Start, 4);
  Advance(3000);
  EXPECT_EQ(f.lbl_TM(4).Caption(), "00:00:04");
  Command(RequestKind::Start, 4);
  EXPECT_EQ(f.lbl_TM(4).Caption(), "00:00:07");
  EXPECT_TRUE(f.tmCntDwn(4).Enabled());
  Command(RequestKind::Stop, 4);
  EXPECT_FALSE(f.tmCntDwn(4).Enabled());
  // Stop on a stopped slot sets the same again; nothing starts.
  Command(RequestKind::Stop, 4);
  EXPECT_FALSE(f.tmCntDwn(4).Enabled());
  EXPECT_EQ(f.gb(4).Color(), kIdleColor);

  // The slot that the settings dialog would open stays as it was: nothing was clicked.
  EXPECT_EQ(f.iSelectNum, 8);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SlotCommandTest, ASlotWithoutTimeSaysSoAndStaysStopped) {
  TForm1& f = Create();
  for (const RequestKind kind : {RequestKind::Toggle, RequestKind::Start}) {
    Command(kind, 6);
    EXPECT_FALSE(f.tmCntDwn(6).Enabled());
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().text, kNoTime);
  }
  EXPECT_EQ(Messages().size(), 2u);
  Command(RequestKind::Stop, 6);
  EXPECT_EQ(Messages().size(), 2u);
}

}  // namespace
}  // namespace zk::test
