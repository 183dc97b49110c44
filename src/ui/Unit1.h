#pragma once
// TForm1, the main window: owner of the nine timer slots, their panels, timers and players.
// Its bodies live beside this file, one file per concern:
//   Unit1.cpp              design, creation and shutdown sequences
//   Unit1Countdown.cpp     start request, start, tick and expiry, stop
//   Unit1Flash.cpp         the flash sequence after an expiry
//   Unit1Settings.cpp      LoadSettings, SaveSettings, SaveSlotSettings
//   Unit1HotKeys.cpp       SetHotKey, CheckKeySettings, the hot-key toggle and withdrawal
//   Unit1Sounds.cpp        the start-up sound step
//   Unit1Panels.cpp        panel fill, hints and the mouse commands on the panels
//   Unit1Window.cpp        compact mode, moving, size limits, the two buttons
//   Unit1SettingsFlow.cpp  editing one slot through the settings dialog
// What they build on knows no form: core/ (time text, panel colours), settings/ (the file and
// the slot keys), hotkeys/ (key tables, the duplicate check), sound/ (the sound folder).
#include <cstdint>
#include <memory>
#include <string>

#include "core/TimerSlots.h"
#include "platform/Form.h"
#include "platform/MediaPlayer.h"
#include "platform/Timer.h"

namespace zk {

class TForm2;

class TForm1 : public TForm {
 public:
  // Builds the designed window and runs its creation sequence (FormCreate).
  explicit TForm1(TComponent* owner = nullptr);
  // Runs the shutdown sequence (FormDestroy) before the window goes.
  ~TForm1() override;

  // --- slot state -------------------------------------------------------------------------
  std::int32_t iSelectNum = 0;
  Flag blChangeSetting = kFalse;
  SlotArray<std::int32_t> cb_Hr0{}, cb_Min0{}, cb_Sec0{}, cb_Key0{}, cb_KeyAdd0{};
  SlotArray<std::int32_t> RegistHotKeyID0{}, iTimSec0{}, iTimSecNow{}, iTextFlashCnt0{};
  SlotArray<Flag> ch_Repeat0{}, ch_TextFlash0{}, ch_Sound0{};
  SlotArray<std::string> edt_TimerName0, s_cb_Sound0, cb_TextFlashColor0;

  // Every element to zero, false or the empty text.
  void ClearSlotArrays();

  // --- slot components, found by their composed names -------------------------------------
  TGroupBox& gb(int n) const { return SlotComponent<TGroupBox>("gb_", n); }
  TLabel& lbl_TM(int n) const { return SlotComponent<TLabel>("lbl_TM", n); }
  TLabel& lbl_Fla(int n) const { return SlotComponent<TLabel>("lbl_Fla", n); }
  TLabel& lbl_Snd(int n) const { return SlotComponent<TLabel>("lbl_Snd", n); }
  TLabel& lbl_Rep(int n) const { return SlotComponent<TLabel>("lbl_Rep", n); }
  TTimer& tmCntDwn(int n) const { return SlotComponent<TTimer>("tmCntDwn", n); }
  TTimer& tmTextFlash(int n) const { return SlotComponent<TTimer>("tmTextFlash", n); }
  TMediaPlayer& MediaPlayer(int n) const { return SlotComponent<TMediaPlayer>("MediaPlayer", n); }

  // The configured time of slot N, as a stopped panel shows it.
  std::string ConfiguredTime(int n) const { return TimeText(cb_Hr0[n], cb_Min0[n], cb_Sec0[n]); }

  // --- countdown engine and expiry flash ----------------------------------------------------
  // Returns false when the request was refused (period not positive); the box that says so is
  // not shown again while this slot's is open.
  bool TryStartTimer(int n);
  void StartTimer(std::int32_t iNum);
  void StopTimer(int n);
  void tmCntDwn1Timer(TTimer& Sender);
  void tmTextFlash1Timer(TTimer& Sender);
  // The expiry's play sequence; a failure is reported unless this slot's report is still open.
  void PlayExpirySound(int n);
  // Slots whose sound-failure report, or whose box asking for a time, is open now. They live
  // with the slots because each box belongs to one slot and lasts exactly as long as its nested
  // event loop, in which that slot goes on expiring and its hot key goes on arriving.
  SlotArray<bool> soundReportOpen{};
  SlotArray<bool> timeNotSetBoxOpen{};

  // --- settings file ------------------------------------------------------------------------
  void LoadSettings();
  void SaveSettings();
  void SaveSlotSettings(int n);
  // False after a load that failed: the shutdown then leaves the stored slots alone.
  bool settingsLoaded = false;

  // --- hot keys -----------------------------------------------------------------------------
  void SetHotKey(std::int32_t iNum);
  void CheckKeySettings();
  void WMHotKey(std::intptr_t id);
  // What a slot's hot key does: asks a stopped slot to start, stops a running one. False when
  // the start was refused (no time set). Not a designed name: the command line's --toggle takes
  // the same way.
  bool ToggleSlot(int n);
  void WithdrawHotKeys();
  // Withdraws slot N's registration (atom released, identifier 0).
  void ClearHotKey(int n);
  // What the desktop's shortcut settings say of the hot key registered under `id`: the slot's
  // number and name and what the key does. Not a designed name: the design lists no desktop.
  std::string HotKeyDescription(std::intptr_t id) const;

  // --- sounds -------------------------------------------------------------------------------
  void StartupSoundStep(int n);

  // --- panels, window and settings flow -----------------------------------------------------
  void FillSlotPanel(int n);
  // Tells assistive technology what slot N's panel shows besides its name: the time and
  // whether the slot runs (the colour says it on screen). Not drawn.
  void DescribeSlotPanel(int n);
  void gb_1MouseUp(TControl& Sender, TMouseButton Button, int X, int Y);
  void SlotSettingsFlow();
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void FormDblClick();
  void FormMouseDown(TMouseButton Button, int X, int Y);
  void FormResize();
  void btn_CloseClick();
  void btn_MinimizeClick();

  // Compact mode: the borderless board without caption bar and frame.
  bool compact = false;
  int compactClientWidth = 0, compactClientHeight = 0, frameOffsetF = 0, topOffsetD = 0;

  // The settings dialog. It is built, and runs its creation sequence, when it is first opened:
  // the main window shows without waiting for it. It goes before this window does.
  TForm2& SettingsDialog();
  // The dialog once it has been opened, or null.
  TForm2* Form2() const { return form2_.get(); }
  // Ends the program (the Qt backend quits its event loop); the shutdown runs on destruction.
  std::function<void()> OnTerminate;

 private:
  void BuildDesign();
  std::unique_ptr<TForm2> form2_;
  template <class T>
  T& SlotComponent(const char* prefix, int n) const {
    return *Find<T>(SlotComponentName(prefix, n));
  }
};

}  // namespace zk
