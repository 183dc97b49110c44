// The settings dialog's design: its window and every control at its place.
#include "ui/Unit2.h"

namespace zk {
namespace {

// Sets only the height and the weight; every other property keeps TFont's default.
TFont MeiryoUI(int height, bool bold = false) {
  TFont f;
  f.Height = height;
  f.Bold = bold;
  return f;
}

// A control's bounds in the dialog's client area: left, top, width, height.
struct Place {
  int left, top, width, height;
};

// Returns the pointer it was given, so a call can wrap Make<T> directly. Every control leaves here
// with its tab stop off.
template <class T>
T* Placed(T* control, Place p, int fontHeight, bool bold = false) {
  control->SetBounds(p.left, p.top, p.width, p.height);
  control->SetFont(MeiryoUI(fontHeight, bold));
  // Only the three time lists take part in tab navigation.
  control->SetTabStop(false);
  return control;
}

}  // namespace

// Runs from the constructor, before FormCreate. The key, modifier, colour and sound lists are made
// empty here, and FormCreate fills them.
void TForm2::BuildDesign() {
  // The client size goes first: the fixed dialog frame takes the size the window has then.
  SetClientWidth(272);
  SetClientHeight(528);
  SetBorderStyle(TBorderStyle::bsDialog);
  SetCloseBox(true);
  SetCaption("[設定] ");
  SetColor(clBtnFace);
  SetFont(MeiryoUI(15));

  // Each helper makes a named control on this dialog, places it through Placed and sets its text.
  // Font heights follow the role: 19 for the slot title, 15 for field labels and check boxes, and
  // 13 for buttons, the lower lists and the note.
  auto label = [this](const char* name, Place p, const char* text, int fontHeight,
                      bool bold = false) {
    auto* l = Placed(Make<TLabel>(this, name), p, fontHeight, bold);
    l->SetCaption(text);
    return l;
  };
  auto list = [this](const char* name, Place p, int fontHeight, int rows) {
    auto* c = Placed(Make<TComboBox>(this, name), p, fontHeight);
    c->SetDropDownCount(rows);
    return c;
  };
  // Fills the list with 0 to count-1, so an item's index equals the number it shows. FormShow and
  // OK use this to map cb_Hr0 and the other time fields straight to indices; for example, index 5
  // of cb_Min means 5 minutes.
  auto numbers = [](TComboBox* c, int count) {
    for (int i = 0; i < count; ++i) c->AddItem(std::to_string(i));
    return c;
  };
  auto checkBox = [this](const char* name, Place p, const char* text) {
    auto* c = Placed(Make<TCheckBox>(this, name), p, 15);
    c->SetCaption(text);
    return c;
  };
  auto button = [this](const char* name, Place p, const char* text) {
    auto* b = Placed(Make<TButton>(this, name), p, 13);
    b->SetCaption(text);
    return b;
  };

  lbl_TimerName = label("lbl_TimerName", {8, 8, 157, 24}, "", 19, true);
  Label1 = label("Label1", {8, 48, 30, 19}, "名称", 15, true);
  edt_TimerName = Placed(Make<TEdit>(this, "edt_TimerName"), {70, 46, 152, 27}, 15);
  Label2 = label("Label2", {8, 90, 30, 19}, "時間", 15, true);
  // With 24 hours and 60 minutes and seconds, the longest period is 23:59:59, which TryStartTimer
  // sums to 86399 seconds.
  cb_Hr = numbers(list("cb_Hr", {70, 91, 43, 27}, 15, 8), 24);
  cb_Hr->SetTabStop(true);
  Label7 = label("Label7", {116, 98, 15, 19}, "時", 15);
  cb_Min = numbers(list("cb_Min", {135, 91, 43, 27}, 15, 8), 60);
  cb_Min->SetTabStop(true);
  Label11 = label("Label11", {181, 98, 15, 19}, "分", 15);
  cb_Sec = numbers(list("cb_Sec", {199, 91, 43, 27}, 15, 8), 60);
  cb_Sec->SetTabStop(true);
  Label12 = label("Label12", {245, 98, 15, 19}, "秒", 15);
  Label3 = label("Label3", {8, 136, 51, 19}, "繰り返し", 15, true);
  ch_Repeat = checkBox("ch_Repeat", {70, 138, 97, 17}, "繰り返しあり");
  Label4 = label("Label4", {8, 176, 30, 19}, "通知", 15, true);
  ch_TextFlash = checkBox("ch_TextFlash", {70, 178, 152, 17}, "点滅");
  // 16 rows match the 16 colour names FormCreate adds, so the whole list opens without scrolling.
  cb_TextFlashColor = list("cb_TextFlashColor", {86, 201, 140, 25}, 13, 16);
  lbl_TextFlashColor = label("lbl_TextFlashColor", {229, 201, 36, 25}, "", 15);
  // The swatch keeps its own colour instead of the dialog's. Red matches the first colour name,
  // the entry FormShow selects before it looks for the stored one.
  lbl_TextFlashColor->SetParentColor(false);
  lbl_TextFlashColor->SetColor(clRed);
  ch_Sound = checkBox("ch_Sound", {70, 232, 152, 17}, "サウンド");
  cb_Sound = list("cb_Sound", {86, 255, 140, 25}, 13, 16);
  btn_Play = button("btn_Play", {229, 254, 36, 28}, "試聴");
  Label5 = label("Label5", {86, 282, 179, 17}, "もし、音関連でエラーが出る場合は", 13);
  Label6 = label("Label6", {86, 298, 163, 17}, "サウンドはオフでご利用ください。", 13);
  Label13 = label("Label13", {86, 313, 163, 17}, "PC環境によりエラーが出ることが", 13);
  Label14 = label("Label14", {86, 330, 70, 17}, "あるようです。", 13);
  Label10 = label("Label10", {8, 363, 161, 19}, "キーによる開始/停止操作", 15, true);
  Label9 = label("Label9", {70, 388, 54, 19}, "実行キー", 15);
  cb_Key = list("cb_Key", {132, 387, 120, 25}, 13, 8);
  Label8 = label("Label8", {70, 419, 54, 19}, "補助キー", 15);
  cb_KeyAdd = list("cb_KeyAdd", {132, 418, 120, 25}, 13, 8);
  btn_Cancel = button("btn_Cancel", {133, 478, 65, 40}, "キャンセル");
  btn_OK = button("btn_OK", {200, 478, 65, 40}, "確定");
  // The preview player: FormShow and cb_SoundChange point it at the selected sound, and
  // btn_PlayClick plays it.
  MediaPlayer1 = Make<TMediaPlayer>("MediaPlayer1");
  // The labels that name a control for assistive technology: the name's, the units beside
  // the three time lists, the two keys'. The check boxes carry their own text.
  Label1->SetFocusControl(edt_TimerName);
  Label7->SetFocusControl(cb_Hr);
  Label11->SetFocusControl(cb_Min);
  Label12->SetFocusControl(cb_Sec);
  Label9->SetFocusControl(cb_Key);
  Label8->SetFocusControl(cb_KeyAdd);

  // OnShow runs at every showing, so each ShowModal reloads the slot named by iSelectNum.
  OnShow = [this](TForm&) { FormShow(); };
  OnActivate = [this](TForm&) { FormActivate(); };
  // The close box closes without storing anything: no handler.
  ch_TextFlash->OnClick = [this](TControl&) { ch_TextFlashClick(); };
  ch_Sound->OnClick = [this](TControl&) { ch_SoundClick(); };
  cb_TextFlashColor->OnChange = [this](TControl&) { cb_TextFlashColorChange(); };
  cb_Sound->OnChange = [this](TControl&) { cb_SoundChange(); };
  btn_Play->OnClick = [this](TControl&) { btn_PlayClick(); };
  // OK and Cancel both close the dialog themselves. Only a completed OK sets blChangeSetting,
  // which SlotSettingsFlow checks once ShowModal returns.
  btn_OK->OnClick = [this](TControl&) { btn_OKClick(); };
  btn_Cancel->OnClick = [this](TControl&) { btn_CancelClick(); };
}

}  // namespace zk
