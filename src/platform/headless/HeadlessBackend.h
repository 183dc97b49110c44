#pragma once
// The test backend: a virtual clock instead of real time, message boxes recorded instead of
// shown, scripted input instead of a mouse and keyboard. Everything runs on the calling thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Form.h"
#include "platform/HotKeyService.h"
#include "platform/OsServices.h"

namespace zk {

class HeadlessTimerEngine;

struct RecordedMessage {
  std::string caption;
  std::string text;
  MessageIcon icon;
};

// Virtual time in milliseconds. Advance fires every due timer event in time order (earlier
// armed first on ties), as the real event loop would with instant handlers.
class VirtualClock {
 public:
  std::int64_t Now() const { return now_; }
  void Advance(std::int64_t ms);
  // Internal: engines register themselves.
  void Add(HeadlessTimerEngine* e) { engines_.push_back(e); }
  void Remove(HeadlessTimerEngine* e);
  std::uint64_t NextSequence() { return ++sequence_; }

 private:
  std::int64_t now_ = 0;
  std::uint64_t sequence_ = 0;
  std::vector<HeadlessTimerEngine*> engines_;
};

class HeadlessHotKeys : public HotKeyService {
 public:
  struct Registration {
    unsigned modifiers;
    unsigned virtualKey;
    std::string description;  // what DescriptionOf gave when it was registered
  };
  bool RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) override;
  bool UnregisterHotKey(int id) override;
  // Another program holds this combination: registering it fails.
  void HoldElsewhere(unsigned modifiers, unsigned virtualKey);
  // A key press of the combination: the registration that holds it gets its message.
  void Press(unsigned modifiers, unsigned virtualKey);
  const std::map<int, Registration>& Registrations() const { return registrations_; }

 private:
  std::map<int, Registration> registrations_;
  std::vector<Registration> heldElsewhere_;
};

class HeadlessOs : public OsServices {
 public:
  TRect WorkArea() override { return workArea; }
  std::vector<TRect> Screens() override { return screens; }
  bool ShiftDown() override { return shiftDown; }
  TRect VirtualScreen() override { return virtualScreen; }
  TRect workArea{0, 0, 800, 600};
  std::vector<TRect> screens{{0, 0, 800, 600}};
  TRect virtualScreen{0, 0, 800, 600};
  bool shiftDown = false;
};

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  std::unique_ptr<ControlPeer> CreatePeer(TControl& control) override;
  std::unique_ptr<TimerEngine> CreateTimerEngine(TTimer& timer) override;
  std::unique_ptr<MediaDevice> CreateMediaDevice() override;
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;
  OsServices& Os() override { return os; }
  HotKeyService& HotKeys() override { return hotKeys; }

  // Frame thickness per border style (left, top, right, bottom).
  TRect FrameFor(TBorderStyle style) const;
  // As an X11 window manager does, the frame is told only once a window is first shown: until
  // then a form has none (FrameExtents is empty and not yet the window manager's), and its
  // showing tells it (TForm::FrameKnown). Off: every frame is known from the start.
  bool framesToldWhenShown = false;

  VirtualClock clock;
  HeadlessOs os;
  HeadlessHotKeys hotKeys;
  std::vector<RecordedMessage> messages;
  // Runs while a message box is open (a test may advance time there, as a user would wait).
  std::function<void(const RecordedMessage&)> onMessage;
  // Runs while a form is shown modally; the form closes afterwards if the script left it open.
  std::function<void(TForm&)> modalScript;
};

// The repaint record of a headless control: how often it was painted at once, and the
// background colour it had at its last immediate paint.
struct HeadlessPaint {
  int repaints = 0;
  TColor paintedColor = clBtnFace;
};
const HeadlessPaint& PaintOf(const TControl& control);

}  // namespace zk
