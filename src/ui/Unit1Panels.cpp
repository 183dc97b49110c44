// The slot panels: what they show and the mouse commands on them.
#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/OsServices.h"
#include "ui/Unit1.h"

namespace zk {

void TForm1::FillSlotPanel(int n) {
  gb(n).SetCaption(edt_TimerName0[n]);
  lbl_TM(n).SetCaption(ConfiguredTime(n));
  lbl_Fla(n).SetVisible(ch_TextFlash0[n] != 0);
  lbl_Snd(n).SetVisible(ch_Sound0[n] != 0);
  lbl_Rep(n).SetVisible(ch_Repeat0[n] != 0);
  DescribeSlotPanel(n);
}

void TForm1::DescribeSlotPanel(int n) {
  gb(n).SetAccessibleDescription(lbl_TM(n).Caption() +
                                 (tmCntDwn(n).Enabled() ? "、実行中" : "、停止中"));
}

void TForm1::FormShow() {
  for (int n = 1; n <= kSlotCount; ++n)
    gb(n).SetHint(
        "[左クリック]タイマー開始\u3000[右クリック]タイマー停止\u3000[Shift+右クリック]設定");
}

void TForm1::gb_1MouseUp(TControl& Sender, TMouseButton Button, int, int) {
  iSelectNum = SlotNumberOf(Sender);
  if (Button == TMouseButton::mbRight) {
    // The keyboard's state now, not the one that came with the event.
    if (CurrentBackend().Os().ShiftDown())
      SlotSettingsFlow();
    else
      StopTimer(iSelectNum);
  } else if (Button == TMouseButton::mbLeft) {
    TryStartTimer(iSelectNum);
  }
}

}  // namespace zk
