// Fuzzes the main window with any settings file: the window starts from the file in a program
// folder of its own on the headless backend, then the input's last bytes play a session on it
// (starts, stops, ticks and expiries on the virtual clock, flash steps, hot keys, the settings
// dialog shown and confirmed for any slot, a restart through the shutdown save). Besides what
// the sanitizers see, it checks that a running slot's countdown stays within its period, that a
// dialog confirmed without an edit stores the values it loaded, and that a restart gives back
// every slot as it was.
//
// Input: the settings file's bytes, followed by the session. The session is read from the
// end backwards (its length first), so a settings file with a few bytes appended is a seed.
#include <fuzzer/FuzzedDataProvider.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/headless/HeadlessBackend.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

namespace fs = std::filesystem;
using zk::kSlotCount;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The program folder: the settings file and an mp3/ folder with two sounds that open, one that
// does not, and a folder named like a sound.
class ProgramFolder {
 public:
  ProgramFolder() {
    // In memory where it can be: every save syncs the file and its folder to disk.
    const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    RemoveFoldersOfEndedRuns(base);
    dir_ = base / (kPrefix + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "mp3" / "Folder.mp3");
    Write("mp3/Sound-1.mp3", "ID3\x03");
    Write("mp3/Sound-2.mp3", "\xFF\xFB\x90\x00");
    Write("mp3/Broken.mp3", "not a sound");
    zk::Application().SetExeName((dir_ / "Zelkit").string());
  }
  ~ProgramFolder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  fs::path SettingsPath() const { return dir_ / "Zelkit_ユーザー設定.ini"; }

 private:
  static inline const std::string kPrefix = "zelkit-fuzz-";

  // libFuzzer ends a run without running static destructors, so each run removes the folders
  // of runs whose process has gone.
  static void RemoveFoldersOfEndedRuns(const fs::path& base) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(base, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        fs::remove_all(entry.path(), ignored);
    }
  }

  fs::path dir_;
};

// Everything a slot keeps in the settings file, as one text.
std::string SlotRecord(const zk::TForm1& f, int n) {
  const auto number = [](std::int32_t v) { return std::to_string(v) + "|"; };
  return number(f.cb_Hr0[n]) + number(f.cb_Min0[n]) + number(f.cb_Sec0[n]) + number(f.cb_Key0[n]) +
         number(f.cb_KeyAdd0[n]) + number(f.ch_Repeat0[n]) + number(f.ch_Sound0[n]) +
         f.s_cb_Sound0[n] + "|" + number(f.ch_TextFlash0[n]) + f.edt_TimerName0[n] + "|" +
         f.cb_TextFlashColor0[n];
}

struct Session {
  FuzzedDataProvider& input;
  zk::HeadlessBackend backend;
  std::unique_ptr<zk::TForm1> form;

  explicit Session(FuzzedDataProvider& in) : input(in) { zk::SetBackend(&backend); }
  ~Session() {
    Stop();
    zk::SetBackend(nullptr);
  }

  // As the program starts: the main window loads the file (the dialog comes when opened).
  void Start() {
    form = std::make_unique<zk::TForm1>();
    form->Show();
  }
  // As the program ends: the dialog goes first, then the main window saves everything.
  void Stop() { form.reset(); }

  int Slot() { return input.ConsumeIntegralInRange(1, kSlotCount); }

  void CheckCountdowns() const {
    for (int n = 1; n <= kSlotCount; ++n) {
      if (!form->tmCntDwn(n).Enabled()) continue;
      Check(form->iTimSec0[n] > 0);
      Check(form->iTimSecNow[n] >= 1 && form->iTimSecNow[n] <= form->iTimSec0[n]);
    }
  }

  // Edits the dialog's controls as the input says, then OK or Cancel (or the close box).
  void EditInDialog(zk::TForm2& d) {
    zk::TComboBox* lists[] = {d.cb_Hr,    d.cb_Min, d.cb_Sec,   d.cb_TextFlashColor,
                              d.cb_Sound, d.cb_Key, d.cb_KeyAdd};
    zk::TCheckBox* boxes[] = {d.ch_Repeat, d.ch_TextFlash, d.ch_Sound};
    const int edits = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < edits; ++i) {
      const unsigned what = input.ConsumeIntegralInRange(0, 10);
      if (what < 7) {
        zk::TComboBox& list = *lists[what];
        if (!list.Items().empty())
          list.UserSelect(input.ConsumeIntegralInRange<int>(0, list.Items().size() - 1));
      } else if (what < 10) {
        boxes[what - 7]->Click();
      } else {
        d.btn_Play->Click();
      }
    }
    switch (input.ConsumeIntegralInRange(0, 2)) {
      case 0:
        d.btn_OK->Click();
        break;
      case 1:
        d.btn_Cancel->Click();
        break;
      default:
        break;  // left open: the close box
    }
  }

  // Shift + right click opens slot N's settings. Confirmed without an edit, the slot keeps
  // what it had, apart from what the confirmation itself normalises (the sound, the key).
  void OpenDialog(int n) {
    const bool plainOk = input.ConsumeBool();
    const std::string name = form->edt_TimerName0[n];
    const std::int32_t seconds = form->cb_Sec0[n];
    bool shown = false;
    backend.modalScript = [&](zk::TForm&) {
      shown = true;
      zk::TForm2& dialog = *form->Form2();  // built by this first opening at the latest
      if (plainOk)
        dialog.btn_OK->Click();
      else
        EditInDialog(dialog);
    };
    backend.os.shiftDown = true;
    form->gb(n).MouseUp(zk::TMouseButton::mbRight, 1, 1);
    backend.os.shiftDown = false;
    backend.modalScript = nullptr;
    if (shown && plainOk && seconds >= 0 && seconds < 60) {
      Check(form->edt_TimerName0[n] == name);
      Check(form->cb_Sec0[n] == seconds);
    }
  }

  void PressHotKey() {
    const auto& held = backend.hotKeys.Registrations();
    if (held.empty() || input.ConsumeBool()) {
      backend.hotKeys.Press(input.ConsumeIntegralInRange(0, 7), input.ConsumeIntegral<uint8_t>());
      return;
    }
    auto it = held.begin();
    std::advance(it, input.ConsumeIntegralInRange<size_t>(0, held.size() - 1));
    backend.hotKeys.Press(it->second.modifiers, it->second.virtualKey);
  }

  // The shutdown save and a new start give back every slot as it was.
  void Restart() {
    std::string before[kSlotCount + 1];
    for (int n = 1; n <= kSlotCount; ++n) before[n] = SlotRecord(*form, n);
    const bool loaded = form->settingsLoaded;
    backend.messages.clear();
    Stop();
    Start();
    // Only a save and a load that both went through (no error report) promise the same slots.
    for (const zk::RecordedMessage& m : backend.messages)
      if (m.icon == zk::MessageIcon::Error) return;
    if (!loaded || !form->settingsLoaded) return;
    for (int n = 1; n <= kSlotCount; ++n) {
      const std::string after = SlotRecord(*form, n);
      if (after != before[n])
        std::fprintf(stderr, "slot %d before: %s\nslot %d after:  %s\n", n, before[n].c_str(), n,
                     after.c_str());
      Check(after == before[n]);
    }
  }

  void Step() {
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0:
        form->gb(Slot()).MouseUp(zk::TMouseButton::mbLeft, 1, 1);
        break;  // start
      case 1:
        form->gb(Slot()).MouseUp(zk::TMouseButton::mbRight, 1, 1);
        break;  // stop
      case 2:
        backend.clock.Advance(input.ConsumeIntegralInRange(1, 1000));
        break;  // flash steps
      case 3:
        backend.clock.Advance(1000 * input.ConsumeIntegralInRange(1, 90));
        break;  // ticks
      case 4:
        OpenDialog(Slot());
        break;
      case 5:
        PressHotKey();
        break;
      case 6:
        form->DblClick();
        break;  // compact view and back
      case 7:
        Restart();
        break;
      case 8: {  // a slot set to a short period and started, to reach expiries soon
        const int n = Slot();
        form->cb_Hr0[n] = 0;
        form->cb_Min0[n] = 0;
        form->cb_Sec0[n] = input.ConsumeIntegralInRange(1, 3);
        form->ch_Repeat0[n] = zk::ToFlag(input.ConsumeBool());
        form->FillSlotPanel(n);
        form->gb(n).MouseUp(zk::TMouseButton::mbLeft, 1, 1);
        break;
      }
      default:
        backend.clock.Advance(200 * input.ConsumeIntegralInRange(1, 8));
        break;
    }
    CheckCountdowns();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ProgramFolder folder;
  // The last byte gives the number of steps, four bytes are set aside for each; everything
  // before them is the settings file.
  const size_t steps = size == 0 ? 0 : data[size - 1] % 33;
  const size_t sessionBytes = std::min(size, 1 + 4 * steps);
  FuzzedDataProvider session(data + size - sessionBytes, sessionBytes - (sessionBytes > 0));
  folder.Write("Zelkit_ユーザー設定.ini",
               std::string(reinterpret_cast<const char*>(data), size - sessionBytes));

  Session s(session);
  s.Start();
  for (size_t i = 0; i < steps && session.remaining_bytes() > 0; ++i) s.Step();
  s.Stop();
  std::error_code ignored;
  fs::remove(folder.SettingsPath(), ignored);
  return 0;
}
