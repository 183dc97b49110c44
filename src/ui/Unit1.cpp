// The main window's design, its creation and shutdown sequences.
#include "ui/Unit1.h"

#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/HotKeyService.h"
#include "ui/Unit2.h"

namespace zk {
namespace {

TFont MeiryoUI(int height) {
  TFont f;
  f.Height = height;
  return f;
}

const char* const kDesignCaptions[kSlotCount + 1] = {
    "", "名称１", "名称２", "名称３", "名称４", "名称５", "名称６", "名称７", "名称８", "名称９"};

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner, "Form1") {
  BuildDesign();
  CurrentBackend().HotKeys().OnHotKey = [this](std::intptr_t id) {
    Application().Dispatch([&] { WMHotKey(id); });
  };
  CurrentBackend().HotKeys().DescriptionOf = [this](std::intptr_t id) {
    return HotKeyDescription(id);
  };
  Application().Dispatch([this] { FormCreate(); });
}

TForm1::~TForm1() {
  // The dialog goes first (its destruction runs its own FormDestroy), as at the end of a run.
  form2_.reset();
  FormDestroy();
  CurrentBackend().HotKeys().OnHotKey = nullptr;
  CurrentBackend().HotKeys().DescriptionOf = nullptr;
}

void TForm1::BuildDesign() {
  SetCaption("Zelkit ver." ZELKIT_VERSION);
  SetColor(clCream);
  SetFont(MeiryoUI(16));
  SetMinSize(50, 0);
  // Sizing the window is its first resize: from then on the size limits hold.
  OnResize = [this](TForm&) { FormResize(); };
  SetBounds(0, 0, Width(), Height());
  SetClientWidth(333);
  SetClientHeight(249);
  OnDblClick = [this](TControl&) { FormDblClick(); };
  OnMouseDown = [this](TControl&, TMouseButton b, int x, int y) { FormMouseDown(b, x, y); };
  OnShow = [this](TForm&) { FormShow(); };

  for (int n = 1; n <= kSlotCount; ++n) {
    const int col = (n - 1) % 3, row = (n - 1) / 3;
    auto* panel = Make<TGroupBox>(this, SlotComponentName("gb_", n));
    panel->SetBounds(4 + 98 * col, 2 + 61 * row, 92, 60);
    panel->SetCaption(kDesignCaptions[n]);
    panel->SetFont(MeiryoUI(13));
    panel->SetCursor(TCursor::crHandPoint);
    panel->SetColor(kIdleColor);

    struct LabelDesign {
      const char* prefix;
      int left, top, width, height;
      const char* text;
      int fontHeight;
    };
    static const LabelDesign kLabels[] = {
        {"lbl_TM", 8, 17, 74, 20, "00:00:00", 16},
        {"lbl_Fla", 8, 38, 22, 14, "点滅", 11},
        {"lbl_Snd", 39, 38, 11, 14, "音", 11},
        {"lbl_Rep", 59, 38, 22, 14, "繰返", 11},
    };
    // Every spot of a panel answers the mouse: the indicators pass a release on like the
    // time text does.
    auto mouseUp = [this](TControl& s, TMouseButton b, int x, int y) { gb_1MouseUp(s, b, x, y); };
    panel->OnMouseUp = mouseUp;
    for (const auto& d : kLabels) {
      auto* label = Make<TLabel>(panel, SlotComponentName(d.prefix, n));
      label->SetBounds(d.left, d.top, d.width, d.height);
      label->SetCaption(d.text);
      label->SetFont(MeiryoUI(d.fontHeight));
      label->SetCursor(TCursor::crHandPoint);
      label->OnMouseUp = mouseUp;
    }

    auto* countdown = Make<TTimer>(SlotComponentName("tmCntDwn", n), 1000);
    countdown->OnTimer = [this](TTimer& t) { tmCntDwn1Timer(t); };
    // Slots 2 to 9 were designed with 10 ms: their first flash step after start-up comes
    // early; the handler sets 200 ms from then on.
    auto* flash = Make<TTimer>(SlotComponentName("tmTextFlash", n), n == 1 ? 200 : 10);
    flash->OnTimer = [this](TTimer& t) { tmTextFlash1Timer(t); };
    Make<TMediaPlayer>(SlotComponentName("MediaPlayer", n));
    DescribeSlotPanel(n);
  }

  struct HelpDesign {
    const char* name;
    int left, top, width, height;
    const char* text;
  };
  static const HelpDesign kHelp[] = {
      {"Label3", 2, 188, 184, 19, "※アプリの幅や高さは変更可能"},
      {"Label1", 2, 204, 308, 19, "※隙間(クリーム色部分)をWクリックでコンパクト表示"},
      {"Label2", 2, 220, 182, 19, "※隙間をドラッグにて移動可能"},
  };
  for (const auto& d : kHelp) {
    auto* label = Make<TLabel>(this, d.name);
    label->SetBounds(d.left, d.top, d.width, d.height);
    label->SetCaption(d.text);
    label->SetFont(MeiryoUI(15));
  }

  struct ButtonDesign {
    const char* name;
    int left;
    const char* text;
    const char* spokenName;  // what a screen reader says instead of the drawn sign
    void (TForm1::*click)();
  };
  static const ButtonDesign kButtons[] = {
      {"btn_Close", 312, "×", "閉じる", &TForm1::btn_CloseClick},
      {"btn_Minimize", 293, "ー", "最小化", &TForm1::btn_MinimizeClick},
  };
  for (const auto& d : kButtons) {
    auto* button = Make<TButton>(this, d.name);
    button->SetBounds(d.left, 0, 20, 18);
    button->SetCaption(d.text);
    button->SetAccessibleName(d.spokenName);
    button->SetFont(MeiryoUI(13));
    button->SetCursor(TCursor::crHandPoint);
    button->SetTabStop(false);
    button->SetAnchorRight(true);
    button->OnClick = [this, click = d.click](TControl&) { (this->*click)(); };
  }
}

void TForm1::ClearSlotArrays() {
  for (auto* a : {&cb_Hr0, &cb_Min0, &cb_Sec0, &cb_Key0, &cb_KeyAdd0, &RegistHotKeyID0, &iTimSec0,
                  &iTimSecNow, &iTextFlashCnt0, &ch_Repeat0, &ch_TextFlash0, &ch_Sound0})
    a->fill(0);
  for (auto* a : {&edt_TimerName0, &s_cb_Sound0, &cb_TextFlashColor0}) a->fill(std::string());
}

void TForm1::FormCreate() {
  compact = false;
  SetTopmost(true);
  ClearSlotArrays();
  LoadSettings();
  for (int n = 1; n <= kSlotCount; ++n)
    if (cb_Key0[n] > 0) SetHotKey(n);
  Application().HintPause = 100;
  Application().HintHidePause = 20000;
}

void TForm1::FormDestroy() {
  // Each step under its own report: a save that fails must not leave keys grabbed.
  Application().Dispatch([this] {
    if (settingsLoaded) SaveSettings();
  });
  Application().Dispatch([this] { WithdrawHotKeys(); });
  Application().Dispatch([this] { SetTopmost(false); });
}

}  // namespace zk
