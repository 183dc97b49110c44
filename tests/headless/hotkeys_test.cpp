// Hot-key registration, the duplicate warning and the toggle, on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>

#include "headless/support/MainWindowFixture.h"
#include "platform/Atoms.h"
#include "platform/HotKeyService.h"

namespace zk::test {
namespace {

// These are Windows virtual-key codes. In these settings a cb_Key0 of 2 registers F1 and 4
// registers F3.
constexpr unsigned kF1 = 0x70, kF3 = 0x72;
const char* const kWarning =
    "他のタイマーとキーの組み合わせが同じです。\n\r\n\r正常動作しません。\n\r";

class HotKeyTest : public MainWindowTest {
 protected:
  // Counts the recorded messages that carry the duplicate-combination warning, ignoring any other
  // message.
  int Warnings() const {
    return static_cast<int>(std::count_if(Messages().begin(), Messages().end(),
                                          [](const auto& m) { return m.text == kWarning; }));
  }
};

TEST_F(HotKeyTest, SharedCombinationWarnsAfterEveryRegistrationAndTheFirstSlotKeepsIt) {
  // Slots 2 and 5 both ask for F1 with no modifier and slot 7 for F3; cb_Sec0 gives each slot a
  // period so that a press can start it.
  WriteSettings(
      "[Data2]\r\ncb_Key0=2\r\ncb_Sec0=9\r\n[Data5]\r\ncb_Key0=2\r\ncb_Sec0=9\r\n"
      "[Data7]\r\ncb_Key0=4\r\ncb_Sec0=9\r\n");
  TForm1& f = Create();
  // There is one warning per registration, three in all, although only slots 2 and 5 collide.
  EXPECT_EQ(Warnings(), 3);
  EXPECT_EQ(Messages()[0].caption, "Zelkit");
  EXPECT_EQ(f.RegistHotKeyID0[2], GlobalAddAtom("Zelkit_2"));
  // The identifier is the atom of the name Zelkit_2. GlobalAddAtom above raised its reference
  // count, and this deletion undoes only that addition.
  GlobalDeleteAtom(static_cast<std::uint16_t>(f.RegistHotKeyID0[2]));
  EXPECT_GE(f.RegistHotKeyID0[5], 0xC000) << "stored although the registration failed";
  // F1 reaches only slot 2, the first to register it; slot 5 stays stopped.
  backend_.hotKeys.Press(0, kF1);
  EXPECT_TRUE(f.tmCntDwn(2).Enabled());
  EXPECT_FALSE(f.tmCntDwn(5).Enabled());
  backend_.hotKeys.Press(0, kF3);
  EXPECT_TRUE(f.tmCntDwn(7).Enabled());
}

TEST_F(HotKeyTest, ModifierMakesADifferentCombinationAndAModifierAloneRegistersNothing) {
  // Slot 1 takes F1 and slot 2 Shift+F1. Slot 3 has a modifier but no key, and slot 4 has key
  // index 29 with modifier index 7.
  WriteSettings(
      "[Data1]\r\ncb_Key0=2\r\ncb_Sec0=5\r\n[Data2]\r\ncb_Key0=2\r\ncb_KeyAdd0=1\r\ncb_Sec0=5\r\n"
      "[Data3]\r\ncb_KeyAdd0=3\r\n[Data4]\r\ncb_Key0=29\r\ncb_KeyAdd0=7\r\n");
  TForm1& f = Create();
  EXPECT_EQ(Warnings(), 0);
  // A slot with no key gets no registration and keeps identifier 0.
  EXPECT_EQ(f.RegistHotKeyID0[3], 0);
  EXPECT_NE(f.RegistHotKeyID0[4], 0) << "attempted with virtual key 0, refused silently";
  EXPECT_EQ(backend_.hotKeys.Registrations().count(f.RegistHotKeyID0[4]), 0u);
  backend_.hotKeys.Press(kModShift, kF1);
  EXPECT_FALSE(f.tmCntDwn(1).Enabled());
  EXPECT_TRUE(f.tmCntDwn(2).Enabled());
  backend_.hotKeys.Press(0, kF1);
  EXPECT_TRUE(f.tmCntDwn(1).Enabled());
}

TEST_F(HotKeyTest, KeyTogglesBetweenStopAndAFullRestartAndRefusesAZeroPeriod) {
  WriteSettings("[Data6]\r\ncb_Key0=3\r\ncb_KeyAdd0=2\r\ncb_Sec0=4\r\n[Data8]\r\ncb_Key0=5\r\n");
  TForm1& f = Create();
  // Slot 6 is Control+F2 with a 4-second period. The first press starts it, the second stops it
  // and resets the caption to the full period, and the third starts it again.
  backend_.hotKeys.Press(kModControl, 0x71);
  Advance(2000);
  EXPECT_EQ(f.lbl_TM(6).Caption(), "00:00:02");
  backend_.hotKeys.Press(kModControl, 0x71);
  EXPECT_FALSE(f.tmCntDwn(6).Enabled());
  EXPECT_EQ(f.lbl_TM(6).Caption(), "00:00:04");
  backend_.hotKeys.Press(kModControl, 0x71);
  EXPECT_TRUE(f.tmCntDwn(6).Enabled());

  backend_.hotKeys.Press(0, 0x73);  // slot 8: 00:00:00
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().text, "時間が未設定です。\n\rShift+右クリックして設定してください。");
  EXPECT_FALSE(f.tmCntDwn(8).Enabled());
}

TEST_F(HotKeyTest, HeldKeyOnASlotWithoutTimeShowsOneBoxPerSlotUntilItIsClosed) {
  constexpr unsigned kF4 = 0x73, kF5 = 0x74;
  const std::string kNoTime = "時間が未設定です。\n\rShift+右クリックして設定してください。";
  WriteSettings("[Data8]\r\ncb_Key0=5\r\n[Data9]\r\ncb_Key0=6\r\n");
  TForm1& f = Create();
  // F4 is held while slot 8's box is open, the keyboard repeating it; then F5 is pressed and
  // held in turn, with F4 once more. The boxes nest as in the real loop.
  int open = 0;
  // The handler acts as a modal message box, with open as the nesting depth. Presses made inside
  // it arrive as keyboard repeats under an open box.
  backend_.onMessage = [&](const RecordedMessage&) {
    if (open == 2) return;  // a third box is the fault itself: it goes unanswered
    ++open;
    if (open == 1) {
      for (int i = 0; i < 30; ++i) backend_.hotKeys.Press(0, kF4);
      backend_.hotKeys.Press(0, kF5);
    } else {
      for (int i = 0; i < 30; ++i) backend_.hotKeys.Press(0, kF5);
      backend_.hotKeys.Press(0, kF4);
    }
    --open;
  };
  backend_.hotKeys.Press(0, kF4);
  backend_.onMessage = nullptr;
  // Only one box per slot appears: the repeats of a key whose slot already has a box open are
  // swallowed.
  ASSERT_EQ(Messages().size(), 2u);
  for (const auto& m : Messages()) EXPECT_EQ(m.text, kNoTime);
  EXPECT_FALSE(f.tmCntDwn(8).Enabled());
  EXPECT_FALSE(f.tmCntDwn(9).Enabled());
  // Once a box is closed, the next press asks again.
  backend_.hotKeys.Press(0, kF4);
  backend_.hotKeys.Press(0, kF4);
  EXPECT_EQ(Messages().size(), 4u);
}

TEST_F(HotKeyTest, MessagesWithForeignOrNegativeIdentifiersMatchNoSlot) {
  TForm1& f = Create();
  f.cb_Sec0[1] = 5;
  // A negative identifier stored in a slot must not match a message that carries the same value.
  f.RegistHotKeyID0[1] = -2;
  f.WMHotKey(-2);
  f.WMHotKey(12345);
  EXPECT_FALSE(f.tmCntDwn(1).Enabled());
}

TEST_F(HotKeyTest, ReRegisteringReleasesTheOldAtomAndExitWithdrawsEverything) {
  WriteSettings("[Data1]\r\ncb_Key0=2\r\n[Data9]\r\ncb_Key0=28\r\ncb_KeyAdd0=1\r\n");
  TForm1& f = Create();
  const int id1 = f.RegistHotKeyID0[1];
  // Index 6 registers F5 (0x74). The name Zelkit_1 is unchanged, so the same atom comes back.
  f.cb_Key0[1] = 6;
  f.SetHotKey(1);
  EXPECT_EQ(f.RegistHotKeyID0[1], id1) << "same name, same atom";
  EXPECT_EQ(backend_.hotKeys.Registrations().at(id1).virtualKey, 0x74u);
  const int id9 = f.RegistHotKeyID0[9];
  // Shutdown withdraws both registrations and releases both atoms, including the one for slot 9's
  // Shift combination.
  Destroy();
  EXPECT_TRUE(backend_.hotKeys.Registrations().empty());
  // Released: deleting them again fails.
  EXPECT_EQ(GlobalDeleteAtom(static_cast<std::uint16_t>(id1)), id1);
  EXPECT_EQ(GlobalDeleteAtom(static_cast<std::uint16_t>(id9)), id9);
}

// A desktop that lists the program's shortcuts in its own settings shows this for each.
TEST_F(HotKeyTest, EachRegistrationIsDescribedByItsSlotsNumberAndNameAsTheyAreThen) {
  WriteSettings(
      "[Data3]\r\ncb_Key0=2\r\nedt_TimerName0=お茶\r\n[Data8]\r\ncb_Key0=4\r\n"
      "edt_TimerName0=\r\n");
  TForm1& f = Create();
  // Slot 3's name is quoted in its description; slot 8's empty name drops the quoted part.
  EXPECT_EQ(backend_.hotKeys.Registrations().at(f.RegistHotKeyID0[3]).description,
            "タイマー3「お茶」の開始/停止");
  EXPECT_EQ(backend_.hotKeys.Registrations().at(f.RegistHotKeyID0[8]).description,
            "タイマー8の開始/停止");
  f.edt_TimerName0[3] = "ラーメン";
  // Re-registering after a rename rebuilds the description from the current name.
  f.SetHotKey(3);
  EXPECT_EQ(backend_.hotKeys.Registrations().at(f.RegistHotKeyID0[3]).description,
            "タイマー3「ラーメン」の開始/停止");
}

TEST_F(HotKeyTest, ClearingAKeyWithdrawsItsRegistration) {
  WriteSettings("[Data3]\r\ncb_Key0=2\r\ncb_Sec0=3\r\n");
  TForm1& f = Create();
  f.cb_Key0[3] = 0;
  // ClearHotKey zeroes the identifier and withdraws the registration, so F1 no longer starts slot
  // 3.
  f.ClearHotKey(3);
  EXPECT_EQ(f.RegistHotKeyID0[3], 0);
  EXPECT_TRUE(backend_.hotKeys.Registrations().empty());
  backend_.hotKeys.Press(0, kF1);
  EXPECT_FALSE(f.tmCntDwn(3).Enabled());
}

TEST_F(HotKeyTest, KeyHeldByAnotherProgramLeavesTheSlotSilentWithoutAMessage) {
  // Another program holds F1 before start-up, so slot 4's registration fails without a message,
  // though an identifier is still stored.
  backend_.hotKeys.HoldElsewhere(0, kF1);
  WriteSettings("[Data4]\r\ncb_Key0=2\r\ncb_Sec0=3\r\n");
  TForm1& f = Create();
  EXPECT_TRUE(Messages().empty());
  EXPECT_NE(f.RegistHotKeyID0[4], 0);
  backend_.hotKeys.Press(0, kF1);
  EXPECT_FALSE(f.tmCntDwn(4).Enabled());
}

}  // namespace
}  // namespace zk::test
