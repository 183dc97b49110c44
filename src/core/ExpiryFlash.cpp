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
      gb(n).SetColor(ch_TextFlash0[n] ? FlashColor(cb_TextFlashColor0[n]) : kRunningColor);
    else
      gb(n).SetColor(kIdleColor);
    gb(n).Update();
    return;
  }
  tmTextFlash(n).SetEnabled(false);
  if (!ch_Repeat0[n])
    gb(n).SetColor(kIdleColor);
  else if (ch_TextFlash0[n])
    gb(n).SetColor(FlashColor(cb_TextFlashColor0[n]));
  else
    gb(n).SetColor(kRunningColor);
}

}  // namespace zk
