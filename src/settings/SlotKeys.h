#pragma once
// The eleven keys of a slot's section ("Data" + N) and their read and write over element N of
// the slot arrays. Any holder of arrays named like the keys will do (the main window's own).
#include <cstdint>
#include <string>

#include "settings/IniValues.h"

namespace zk {

std::string SlotSectionName(int slot);       // "Data" + N
std::string DefaultTimerName(int slot);      // "タイマー" + N
std::string DefaultSlotSoundName(int slot);  // "Sound-" + N + ".mp3"
inline constexpr const char* kDefaultFlashColorName = "Red";

// Reads the eleven keys of slot N into element N; a missing key, or a value that is no
// integer where one is wanted, gives the key's default. Flags become -1 or 0.
template <class Slots>
void ReadSlotKeys(const IniImage& image, int n, Slots& s) {
  const std::string section = SlotSectionName(n);
  s.cb_Hr0[n] = ReadInteger(image, section, "cb_Hr0", 0);
  s.cb_Min0[n] = ReadInteger(image, section, "cb_Min0", 0);
  s.cb_Sec0[n] = ReadInteger(image, section, "cb_Sec0", 0);
  s.cb_Key0[n] = ReadInteger(image, section, "cb_Key0", 0);
  s.cb_KeyAdd0[n] = ReadInteger(image, section, "cb_KeyAdd0", 0);
  s.ch_Repeat0[n] = ReadBool(image, section, "ch_Repeat0") ? -1 : 0;
  s.ch_Sound0[n] = ReadBool(image, section, "ch_Sound0") ? -1 : 0;
  s.s_cb_Sound0[n] = ReadString(image, section, "s_cb_Sound0", DefaultSlotSoundName(n));
  s.cb_TextFlashColor0[n] =
      ReadString(image, section, "cb_TextFlashColor0", kDefaultFlashColorName);
  s.ch_TextFlash0[n] = ReadBool(image, section, "ch_TextFlash0") ? -1 : 0;
  s.edt_TimerName0[n] = ReadString(image, section, "edt_TimerName0", DefaultTimerName(n));
}

// Sets the eleven keys of slot N from element N, in the file's order of keys.
template <class Slots>
void WriteSlotKeys(IniImage& image, int n, const Slots& s) {
  const std::string section = SlotSectionName(n);
  WriteInteger(image, section, "cb_Hr0", s.cb_Hr0[n]);
  WriteInteger(image, section, "cb_Min0", s.cb_Min0[n]);
  WriteInteger(image, section, "cb_Sec0", s.cb_Sec0[n]);
  WriteInteger(image, section, "cb_Key0", s.cb_Key0[n]);
  WriteInteger(image, section, "cb_KeyAdd0", s.cb_KeyAdd0[n]);
  WriteBool(image, section, "ch_Repeat0", s.ch_Repeat0[n] != 0);
  WriteBool(image, section, "ch_Sound0", s.ch_Sound0[n] != 0);
  WriteString(image, section, "s_cb_Sound0", s.s_cb_Sound0[n]);
  WriteBool(image, section, "ch_TextFlash0", s.ch_TextFlash0[n] != 0);
  WriteString(image, section, "edt_TimerName0", s.edt_TimerName0[n]);
  WriteString(image, section, "cb_TextFlashColor0", s.cb_TextFlashColor0[n]);
}

}  // namespace zk
