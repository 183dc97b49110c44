// Starting, counting down, expiring and stopping a slot.
#include <exception>

#include "platform/Application.h"
#include "ui/Unit1.h"

namespace zk {
namespace {

// Shows a box that belongs to slot N unless that slot's box of the same kind is open already.
// The box is modal, but the timers and the hot keys go on inside its event loop: a slot that
// fails at every expiry, or a hot key held down and repeated by the keyboard, would stack a new
// box on the last one for as long as nobody answers.
template <class Show>
void ShowOncePerSlot(SlotArray<bool>& open, int n, Show&& show) {
  if (open[n]) return;
  open[n] = true;
  try {
    show();
  } catch (...) {
    open[n] = false;
    throw;
  }
  open[n] = false;
}

}  // namespace

bool TForm1::TryStartTimer(int n) {
  // 32-bit wrap-around like the stored fields; hand-edited values may be anything.
  iTimSec0[n] = static_cast<std::int32_t>(static_cast<std::uint32_t>(cb_Hr0[n]) * 3600u +
                                          static_cast<std::uint32_t>(cb_Min0[n]) * 60u +
                                          static_cast<std::uint32_t>(cb_Sec0[n]));
  // A negative period (only a hand-edited file gives one) is refused like a zero one.
  if (iTimSec0[n] <= 0) {
    ShowOncePerSlot(timeNotSetBoxOpen, n, [] {
      Application().MessageBox("時間が未設定です。\n\rShift+右クリックして設定してください。");
    });
    return false;
  }
  StartTimer(n);
  return true;
}

void TForm1::StartTimer(std::int32_t iNum) {
  const int n = iNum;
  iTimSecNow[n] = iTimSec0[n];
  lbl_TM(n).SetCaption(ConfiguredTime(n));
  gb(n).SetColor(RunningPanelColor(ch_TextFlash0[n], cb_TextFlashColor0[n]));
  gb(n).Update();
  // A flash sequence left from the last expiry would end on the idle colour while the slot
  // runs; a start ends it.
  tmTextFlash(n).SetEnabled(false);
  tmCntDwn(n).SetEnabled(true);
  DescribeSlotPanel(n);
}

void TForm1::tmCntDwn1Timer(TTimer& Sender) {
  const int n = SlotNumberOf(Sender);
  iTimSecNow[n] = iTimSecNow[n] - 1;
  const std::int32_t r = iTimSecNow[n];
  const std::int32_t h = r / 3600;
  const std::int32_t m = (r - 3600 * h) / 60;
  const std::int32_t s = r - 3600 * h - 60 * m;
  lbl_TM(n).SetCaption(TimeText(h, m, s));
  gb(n).Update();
  if (iTimSecNow[n] != 0) {
    DescribeSlotPanel(n);
    return;
  }

  // Expiry.
  iTimSecNow[n] = iTimSec0[n];
  lbl_TM(n).SetCaption(TimeText(h, m, s));
  gb(n).Update();
  // A period that is not positive would count away from zero for ever: stop instead.
  const bool keepsRunning = ch_Repeat0[n] && iTimSec0[n] > 0;
  if (!keepsRunning) {
    gb(n).SetColor(kIdleColor);
    tmCntDwn(n).SetEnabled(false);
  } else {
    gb(n).SetColor(RunningPanelColor(ch_TextFlash0[n], cb_TextFlashColor0[n]));
  }
  DescribeSlotPanel(n);
  if (ch_TextFlash0[n]) {
    iTextFlashCnt0[n] = 7;
    tmTextFlash(n).SetEnabled(true);
  }
  if (ch_Sound0[n] && !s_cb_Sound0[n].empty()) PlayExpirySound(n);
}

void TForm1::PlayExpirySound(int n) {
  TMediaPlayer& player = MediaPlayer(n);
  try {
    player.Close();
    player.Open();
    player.Play();
  } catch (const std::exception& e) {
    // While this slot's report is open, its further failures are left unreported; the slot
    // counts on.
    ShowOncePerSlot(soundReportOpen, n, [&] { Application().ShowException(e.what()); });
  }
}

void TForm1::StopTimer(int n) {
  tmCntDwn(n).SetEnabled(false);
  tmTextFlash(n).SetEnabled(false);
  gb(n).SetColor(kIdleColor);
  lbl_TM(n).SetCaption(ConfiguredTime(n));
  gb(n).Update();
  DescribeSlotPanel(n);
}

}  // namespace zk
