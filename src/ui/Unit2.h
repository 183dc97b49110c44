#pragma once
// TForm2, the settings dialog: the modal editor of one timer slot. It keeps no slot data of
// its own; every showing loads slot iSelectNum of the main window, and OK writes it back.
#include <string>
#include <vector>

#include "platform/Form.h"
#include "platform/MediaPlayer.h"

namespace zk {

class TForm1;

class TForm2 : public TForm {
 public:
  // Builds the designed dialog, hidden, and runs its creation sequence (FormCreate).
  explicit TForm2(TForm1& form1);
  // Runs FormDestroy before the window goes.
  ~TForm2() override;

  // --- controls, by place -----------------------------------------------------------------
  TLabel* lbl_TimerName = nullptr;
  TLabel* Label1 = nullptr;
  TEdit* edt_TimerName = nullptr;
  TLabel* Label2 = nullptr;
  TComboBox* cb_Hr = nullptr;
  TLabel* Label7 = nullptr;
  TComboBox* cb_Min = nullptr;
  TLabel* Label11 = nullptr;
  TComboBox* cb_Sec = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label3 = nullptr;
  TCheckBox* ch_Repeat = nullptr;
  TLabel* Label4 = nullptr;
  TCheckBox* ch_TextFlash = nullptr;
  TComboBox* cb_TextFlashColor = nullptr;
  TLabel* lbl_TextFlashColor = nullptr;  // the flash colour's swatch
  TCheckBox* ch_Sound = nullptr;
  TComboBox* cb_Sound = nullptr;
  TButton* btn_Play = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label13 = nullptr;
  TLabel* Label14 = nullptr;
  TLabel* Label10 = nullptr;
  TLabel* Label9 = nullptr;
  TComboBox* cb_Key = nullptr;
  TLabel* Label8 = nullptr;
  TComboBox* cb_KeyAdd = nullptr;
  TButton* btn_Cancel = nullptr;
  TButton* btn_OK = nullptr;
  TMediaPlayer* MediaPlayer1 = nullptr;  // the preview player, distinct from slot 1's

  // Full paths of the sound files, sorted; the sound list shows their file-name parts.
  std::vector<std::string> slMP3;
  // Appends to slMP3 every entry of SearchDir matching SearchName; returns how many.
  int FileSearchMP3(const std::string& SearchDir, const std::string& SearchName);

  // --- handlers -----------------------------------------------------------------------------
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormDestroy();
  void ch_SoundClick();
  void ch_TextFlashClick();
  void cb_TextFlashColorChange();
  void cb_SoundChange();
  void btn_PlayClick();
  void btn_OKClick();
  void btn_CancelClick();

 private:
  void BuildDesign();
  // The slot that another sound-enabled slot shares the selected sound with: the last one
  // in slot order, or 0.
  int LastSlotSharingSound(const std::string& sound) const;

  TForm1& Form1;
};

}  // namespace zk
