// The three moments the settings file is used: load at creation, save of one slot after the
// dialog's OK, save of everything at shutdown.
#include <vector>

#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/Exception.h"
#include "platform/OsServices.h"
#include "settings/IniText.h"
#include "settings/IniValues.h"
#include "settings/SettingsFile.h"
#include "sound/SoundFiles.h"
#include "ui/Unit1.h"

namespace zk {
namespace {

constexpr const char* kSystem = "System";

std::string SectionOf(int n) {
  return "Data" + std::to_string(n);
}
std::string DefaultName(int n) {
  return "タイマー" + std::to_string(n);
}
std::string CurrentSettingsPath() {
  return SettingsPathFor(Application().ExeName());
}

// Floor division: the default position is taken toward negative infinity.
int FloorHalf(int v) {
  return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Whether any part of the window's outer rectangle lies on one of the screens.
bool OnAnyScreen(const TRect& window, const std::vector<TRect>& screens) {
  for (const TRect& s : screens)
    if (window.Left < s.Right && s.Left < window.Right && window.Top < s.Bottom &&
        s.Top < window.Bottom)
      return true;
  return false;
}

void WriteSlot(const TForm1& f, IniImage& image, int n) {
  const std::string s = SectionOf(n);
  WriteInteger(image, s, "cb_Hr0", f.cb_Hr0[n]);
  WriteInteger(image, s, "cb_Min0", f.cb_Min0[n]);
  WriteInteger(image, s, "cb_Sec0", f.cb_Sec0[n]);
  WriteInteger(image, s, "cb_Key0", f.cb_Key0[n]);
  WriteInteger(image, s, "cb_KeyAdd0", f.cb_KeyAdd0[n]);
  WriteBool(image, s, "ch_Repeat0", f.ch_Repeat0[n] != 0);
  WriteBool(image, s, "ch_Sound0", f.ch_Sound0[n] != 0);
  WriteString(image, s, "s_cb_Sound0", f.s_cb_Sound0[n]);
  WriteBool(image, s, "ch_TextFlash0", f.ch_TextFlash0[n] != 0);
  WriteString(image, s, "edt_TimerName0", f.edt_TimerName0[n]);
  WriteString(image, s, "cb_TextFlashColor0", f.cb_TextFlashColor0[n]);
}

// Writes the image only when every line of it reads back as it stands: a value that the reader
// would refuse, split or trim would lose the file, another slot's key or the value itself at
// the next start. The file then stays as it was.
void WriteFaithfully(const std::string& path, const IniImage& image) {
  if (const auto bad = FirstUnfaithfulLine(image)) {
    const std::string where =
        "[" + bad->section + "]" + (bad->key.empty() ? "" : " の " + bad->key);
    throw Exception("ファイル \"" + path + "\" に保存できません。" + where +
                    " に設定ファイルで扱えない文字があります (改行、前後の空白や制御文字、"
                    "UTF-8 以外のバイト)");
  }
  WriteSettingsImage(path, image);
}

}  // namespace

void TForm1::LoadSettings() {
  settingsLoaded = false;
  const IniImage image = ReadSettingsImage(CurrentSettingsPath());
  settingsLoaded = true;

  const TRect work = CurrentBackend().Os().WorkArea();
  const int defaultTop = FloorHalf(work.Height() - Height());
  const int defaultLeft = FloorHalf(work.Width() - Width());
  SetTop(ReadInteger(image, kSystem, "Form1Top2", defaultTop));
  SetLeft(ReadInteger(image, kSystem, "Form1Left2", defaultLeft));
  SetClientHeight(ReadInteger(image, kSystem, "Form1ClientHeight2", ClientHeight()));
  SetClientWidth(ReadInteger(image, kSystem, "Form1ClientWidth2", ClientWidth()));
  // A position stored on a monitor that is gone would leave the window where nobody can
  // reach it; a window still partly visible can be dragged back and stays where it was.
  // Without any screen to compare with, nothing is moved.
  const std::vector<TRect> screens = CurrentBackend().Os().Screens();
  if (!screens.empty() &&
      !OnAnyScreen({Left(), Top(), Left() + Width(), Top() + Height()}, screens)) {
    SetTop(defaultTop);
    SetLeft(defaultLeft);
  }

  for (int n = 1; n <= kSlotCount; ++n) {
    const std::string s = SectionOf(n);
    cb_Hr0[n] = ReadInteger(image, s, "cb_Hr0", 0);
    cb_Min0[n] = ReadInteger(image, s, "cb_Min0", 0);
    cb_Sec0[n] = ReadInteger(image, s, "cb_Sec0", 0);
    cb_Key0[n] = ReadInteger(image, s, "cb_Key0", 0);
    cb_KeyAdd0[n] = ReadInteger(image, s, "cb_KeyAdd0", 0);
    ch_Repeat0[n] = ToFlag(ReadBool(image, s, "ch_Repeat0"));
    ch_Sound0[n] = ToFlag(ReadBool(image, s, "ch_Sound0"));
    s_cb_Sound0[n] = ReadString(image, s, "s_cb_Sound0", DefaultSoundName(n));
    cb_TextFlashColor0[n] = ReadString(image, s, "cb_TextFlashColor0", "Red");
    if (ch_Sound0[n]) StartupSoundStep(n);
    ch_TextFlash0[n] = ToFlag(ReadBool(image, s, "ch_TextFlash0"));
    edt_TimerName0[n] = ReadString(image, s, "edt_TimerName0", DefaultName(n));
    FillSlotPanel(n);
  }
}

void TForm1::SaveSlotSettings(int n) {
  const std::string path = CurrentSettingsPath();
  IniImage image = ReadSettingsImage(path);
  WriteSlot(*this, image, n);
  WriteFaithfully(path, image);
}

void TForm1::SaveSettings() {
  const std::string path = CurrentSettingsPath();
  IniImage image = ReadSettingsImage(path);
  // A minimised window stores where and how large it will be when restored; in compact mode
  // these are the borderless window's values.
  const TRect g = RestoredGeometry();
  WriteInteger(image, kSystem, "Form1Top2", g.Top);
  WriteInteger(image, kSystem, "Form1Left2", g.Left);
  WriteInteger(image, kSystem, "Form1ClientHeight2", g.Height());
  WriteInteger(image, kSystem, "Form1ClientWidth2", g.Width());
  for (int n = 1; n <= kSlotCount; ++n) WriteSlot(*this, image, n);
  WriteFaithfully(path, image);
}

}  // namespace zk
