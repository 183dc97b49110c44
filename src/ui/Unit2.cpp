// The settings dialog's handlers: loading a slot into the controls, the enabling rules, the
// preview, and OK and Cancel with the same-sound rule.
#include "ui/Unit2.h"

#include "hotkeys/KeyTables.h"
#include "platform/Application.h"
#include "settings/IniText.h"
#include "sound/SoundFiles.h"
#include "ui/Unit1.h"

namespace zk {
namespace {

const char* const kFlashColorNames[] = {
    "Red",  "Maroon", "Blue", "SkyBlue",    "Aqua",    "Yellow", "Olive",   "Cream",
    "Lime", "Green",  "Teal", "MoneyGreen", "Fuchsia", "Purple", "MedGray", "White"};

// Selects the entry whose text equals `text` exactly (letter case counts); otherwise the
// selection stays as it is.
void SelectExactly(TComboBox& list, const std::string& text) {
  const auto& items = list.Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) {
      list.SetItemIndex(static_cast<int>(i));
      return;
    }
}

void Refill(TComboBox& list, const std::vector<std::string>& texts) {
  list.ClearItems();
  for (const auto& t : texts) list.AddItem(t);
}

std::string SameSoundRefusal(int otherSlot) {
  return "システムの仕様上、\n\r同じサウンドを２つ以上のタイマーに設定できません。\n\r\n\r"
         "「タイマー" +
         std::to_string(otherSlot) + "」と同じです。サウンドを変更してください。";
}

constexpr const char* kSoundSwitchedOff =
    "同じサウンドが使用されていたたため、\n\rサウンドをオフに変更しました。";

constexpr const char* kNameNotStorable =
    "名称に使えない文字 (タブなどの制御文字) が含まれています。\n\r名称を変更してください。";

}  // namespace

TForm2::TForm2(TForm1& form1) : TForm(nullptr, "Form2"), Form1(form1) {
  BuildDesign();
  SetCenterOnFirstShow(&form1);
  Application().Dispatch([this] { FormCreate(); });
}

TForm2::~TForm2() {
  Application().Dispatch([this] { FormDestroy(); });
}

int TForm2::FileSearchMP3(const std::string& SearchDir, const std::string& SearchName) {
  return zk::FileSearchMP3(SearchDir, SearchName, slMP3);
}

void TForm2::FormCreate() {
  SetTopmost(true);
  Refill(*cb_Key, KeyListTexts());
  cb_Key->SetItemIndex(0);
  Refill(*cb_KeyAdd, ModifierListTexts());
  cb_KeyAdd->SetItemIndex(0);
  cb_TextFlashColor->ClearItems();
  for (const char* name : kFlashColorNames) cb_TextFlashColor->AddItem(name);

  // The sound list is built once, at the first opening: files added later show at the next start.
  cb_Sound->ClearItems();
  slMP3.clear();
  FileSearchMP3(SoundFolder(), "*.mp3");
  // A name the settings file cannot hold as it is (not UTF-8, a line break, a blank at an end)
  // would come back changed or spoil the file at the next start: such a file is not offered.
  std::erase_if(slMP3, [](const std::string& path) { return !IsPlainName(FileNamePart(path)); });
  SortSoundPaths(slMP3);
  for (const auto& path : slMP3) cb_Sound->AddItem(FileNamePart(path));
}

void TForm2::FormShow() {
  const int n = Form1.iSelectNum;
  lbl_TimerName->SetCaption("タイマー" + std::to_string(n));
  cb_Hr->SetItemIndex(Form1.cb_Hr0[n]);
  cb_Min->SetItemIndex(Form1.cb_Min0[n]);
  cb_Sec->SetItemIndex(Form1.cb_Sec0[n]);
  cb_Key->SetItemIndex(Form1.cb_Key0[n]);
  cb_KeyAdd->SetItemIndex(Form1.cb_KeyAdd0[n]);
  ch_Repeat->SetChecked(Form1.ch_Repeat0[n] != 0);
  ch_Sound->SetChecked(Form1.ch_Sound0[n] != 0);
  cb_Sound->SetItemIndex(0);
  SelectExactly(*cb_Sound, Form1.s_cb_Sound0[n]);
  cb_TextFlashColor->SetItemIndex(0);
  SelectExactly(*cb_TextFlashColor, Form1.cb_TextFlashColor0[n]);
  MediaPlayer1->SetFileName(SoundPath(cb_Sound->Text()));
  ch_TextFlash->SetChecked(Form1.ch_TextFlash0[n] != 0);
  edt_TimerName->SetText(Form1.edt_TimerName0[n]);
  cb_TextFlashColor->SetEnabled(ch_TextFlash->Checked());
  cb_Sound->SetEnabled(ch_Sound->Checked());
  btn_Play->SetEnabled(ch_Sound->Checked());
  // The swatch comes last: a colour name the table does not know (a hand-edited file) fails
  // here with its report, after every control OK stores from holds this slot's value, so OK
  // can never store what an earlier showing left for another slot.
  lbl_TextFlashColor->SetColor(FlashColor(Form1.cb_TextFlashColor0[n]));
}

void TForm2::FormActivate() {
  // Long sound names stay readable in the open list.
  cb_Sound->SetDroppedWidth(cb_Sound->Width() * 2);
}

void TForm2::FormDestroy() {
  SetTopmost(false);
  slMP3.clear();
}

void TForm2::ch_SoundClick() {
  cb_Sound->SetEnabled(ch_Sound->Checked());
  btn_Play->SetEnabled(ch_Sound->Checked());
}

void TForm2::ch_TextFlashClick() {
  cb_TextFlashColor->SetEnabled(ch_TextFlash->Checked());
}

void TForm2::cb_TextFlashColorChange() {
  lbl_TextFlashColor->SetColor(FlashColor(cb_TextFlashColor->Text()));
}

void TForm2::cb_SoundChange() {
  MediaPlayer1->SetFileName(SoundPath(cb_Sound->Text()));
}

void TForm2::btn_PlayClick() {
  MediaPlayer1->Close();
  MediaPlayer1->Open();
  MediaPlayer1->Play();
}

int TForm2::LastSlotSharingSound(const std::string& sound) const {
  int match = 0;
  for (int i = 1; i <= kSlotCount; ++i)
    if (i != Form1.iSelectNum && Form1.ch_Sound0[i] != 0 && Form1.s_cb_Sound0[i] == sound)
      match = i;
  return match;
}

void TForm2::btn_OKClick() {
  const int n = Form1.iSelectNum;
  const std::string sound = cb_Sound->Text();
  // A name with a control character is refused here, where it was typed: the settings file
  // would lose one at either end at the next start, and no panel shows one as typed. The
  // dialog stays open with what the user entered.
  if (!IsStorableName(edt_TimerName->Text())) {
    Application().MessageBox(kNameNotStorable);
    return;
  }
  // Two sound-enabled slots may not share a sound: refuse and keep the dialog open.
  if (ch_Sound->Checked()) {
    if (const int other = LastSlotSharingSound(sound)) {
      Application().MessageBox(SameSoundRefusal(other));
      return;
    }
  }
  Form1.cb_Hr0[n] = cb_Hr->ItemIndex();
  Form1.cb_Min0[n] = cb_Min->ItemIndex();
  Form1.cb_Sec0[n] = cb_Sec->ItemIndex();
  Form1.cb_Key0[n] = cb_Key->ItemIndex();
  Form1.cb_KeyAdd0[n] = cb_KeyAdd->ItemIndex();
  Form1.ch_Repeat0[n] = ToFlag(ch_Repeat->Checked());
  Form1.ch_Sound0[n] = ToFlag(ch_Sound->Checked());
  Form1.s_cb_Sound0[n] = sound;
  Form1.ch_TextFlash0[n] = ToFlag(ch_TextFlash->Checked());
  Form1.edt_TimerName0[n] = edt_TimerName->Text();
  Form1.cb_TextFlashColor0[n] = cb_TextFlashColor->Text();
  Form1.blChangeSetting = kTrue;
  Close();
}

void TForm2::btn_CancelClick() {
  const int n = Form1.iSelectNum;
  if (ch_Sound->Checked()) {
    const std::string sound = cb_Sound->Text();
    // Every sound-enabled slot that holds the sound gets its own message.
    for (int i = 1; i <= kSlotCount; ++i) {
      if (i == n || Form1.ch_Sound0[i] == 0 || Form1.s_cb_Sound0[i] != sound) continue;
      ch_Sound->SetChecked(false);
      Form1.ch_Sound0[n] = kFalse;
      Application().MessageBox(kSoundSwitchedOff);
    }
  }
  Form1.blChangeSetting = kFalse;
  Close();
}

}  // namespace zk
