// The flash sequence after an expiry: seven steps 200 ms apart, alternating colours.
#include "ui/Unit1.h"

namespace zk {

void TForm1::tmTextFlash1Timer(TTimer& Sender) {
  const int n = SlotNumberOf(Sender);
  tmTextFlash(n).SetInterval(200);
  iTextFlashCnt0[n] = iTextFlashCnt0[n] - 1;
  const std::int32_t c = iTextFlashCnt0[n];
  if (c > 0) {
    if (c % 2 == 0)
      gb(n).SetColor(RunningPanelColor(ch_TextFlash0[n], cb_TextFlashColor0[n]));
    else
      gb(n).SetColor(kIdleColor);
    gb(n).Update();
    return;
  }
  tmTextFlash(n).SetEnabled(false);
  gb(n).SetColor(SettledPanelColor(ch_Repeat0[n], ch_TextFlash0[n], cb_TextFlashColor0[n]));
}

}  // namespace zk
