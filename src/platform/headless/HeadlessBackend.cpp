/*
 * Gives the test backend its working parts: timers driven by a virtual clock, a hot-key table,
 * control peers that only record repaints, and form peers that answer geometry and frame questions
 * from the form's own properties. Each timer engine joins the backend's clock when built and
 * leaves it when destroyed, and Advance fires the engines directly. CreatePeer picks the form peer
 * by control kind, and PaintOf reads back what a plain peer recorded.
 */
#include "platform/headless/HeadlessBackend.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/FileSystem.h"
#include "platform/Timer.h"
#include "platform/headless/RecordingMediaDevice.h"

namespace zk {

// Keeps the due time and tie-break sequence that VirtualClock::Advance reads directly. Start
// measures the period from the current virtual time, so restarting an armed timer postpones it.
class HeadlessTimerEngine : public TimerEngine {
 public:
  HeadlessTimerEngine(VirtualClock& clock, TTimer& timer) : clock_(clock), timer_(timer) {
    clock_.Add(this);
  }
  ~HeadlessTimerEngine() override { clock_.Remove(this); }
  void Start(int intervalMs) override {
    interval_ = intervalMs;
    due_ = clock_.Now() + intervalMs;
    sequence_ = clock_.NextSequence();
    armed_ = true;
  }
  void Stop() override { armed_ = false; }

  bool armed_ = false;
  std::int64_t due_ = 0;
  std::uint64_t sequence_ = 0;
  int interval_ = 0;
  VirtualClock& clock_;
  TTimer& timer_;
};

void VirtualClock::Remove(HeadlessTimerEngine* e) {
  engines_.erase(std::remove(engines_.begin(), engines_.end(), e), engines_.end());
}

void VirtualClock::Advance(std::int64_t ms) {
  const std::int64_t target = now_ + ms;
  // Each round rescans every engine for the earliest armed due time within target, lowest sequence
  // on ties, and fires that one once. For example, timers of 100 and 250 ms started at 0 and
  // Advance(300) fire at 100, 200, 250 and 300, leaving the 250-ms one due at 500.
  for (;;) {
    HeadlessTimerEngine* next = nullptr;
    for (auto* e : engines_) {
      if (!e->armed_ || e->due_ > target) continue;
      if (!next || e->due_ < next->due_ ||
          (e->due_ == next->due_ && e->sequence_ < next->sequence_))
        next = e;
    }
    if (!next) break;
    now_ = next->due_;
    // Re-arm before the handler runs, so that what the handler does to its timer wins.
    next->due_ = now_ + next->interval_;
    next->sequence_ = NextSequence();
    next->timer_.Fire();
  }
  // A handler may have advanced further itself (a test waiting inside a message box, as the
  // box's own event loop would): time never runs backwards.
  now_ = std::max(now_, target);
}

bool HeadlessHotKeys::RegisterHotKey(int id, unsigned modifiers, unsigned virtualKey) {
  auto same = [&](const Registration& r) {
    return r.modifiers == modifiers && r.virtualKey == virtualKey;
  };
  // A combination is refused if its key is 0, another program holds it, any id already holds it,
  // or the id is taken. A refused call leaves the table unchanged.
  if (virtualKey == 0) return false;
  if (std::any_of(heldElsewhere_.begin(), heldElsewhere_.end(), same)) return false;
  for (const auto& [otherId, r] : registrations_)
    if (same(r)) return false;
  if (registrations_.count(id)) return false;
  registrations_[id] = {modifiers, virtualKey, DescriptionOf ? DescriptionOf(id) : std::string()};
  return true;
}

bool HeadlessHotKeys::UnregisterHotKey(int id) {
  return registrations_.erase(id) > 0;
}

void HeadlessHotKeys::HoldElsewhere(unsigned modifiers, unsigned virtualKey) {
  heldElsewhere_.push_back({modifiers, virtualKey, {}});
}

void HeadlessHotKeys::Press(unsigned modifiers, unsigned virtualKey) {
  // Registrations are scanned in id order and only the first match is told; a combination nobody
  // registered does nothing.
  for (const auto& [id, r] : registrations_)
    if (r.modifiers == modifiers && r.virtualKey == virtualKey) {
      if (OnHotKey) OnHotKey(id);
      return;
    }
}

namespace {

class HeadlessPeer : public ControlPeer {
 public:
  explicit HeadlessPeer(TControl& control) : control_(control) {}
  void Changed(Prop) override {}
  void Repaint() override {
    paint_.repaints++;
    paint_.paintedColor = control_.Color();
  }
  HeadlessPaint paint_;

 protected:
  TControl& control_;
};

class HeadlessFormPeer : public FormPeer {
 public:
  // The peer is made while the form's base is being built: it keeps the control and sees it
  // as the form only when it is called, once the form exists.
  HeadlessFormPeer(HeadlessBackend& backend, TControl& form) : backend_(backend), control_(form) {}
  // Geometry is captured at the moment the state becomes minimised, so RestoredGeometry keeps
  // reporting where the form was then.
  void Changed(Prop what) override {
    // A minimised window keeps its restored geometry for the placement report.
    if (what == Prop::WindowState && Form().WindowState() == TWindowState::wsMinimized)
      restored_ = CurrentGeometry();
  }
  void Repaint() override {}
  TRect FrameExtents() override {
    return HasFrameExtents() ? backend_.FrameFor(Form().BorderStyle()) : TRect{0, 0, 0, 0};
  }
  // True once the window has been shown, or always when frames are not withheld until showing.
  bool HasFrameExtents() override { return framed_ || !backend_.framesToldWhenShown; }
  void SetTopmost(bool) override {}
  void StartSystemMove(int, int) override {}
  void Show() override { TellFrame(); }
  void Hide() override {}
  // The script stands in for the modal loop. When it returns, the form is hidden unless the script
  // already closed it.
  void RunModal() override {
    TellFrame();
    // A modally shown window becomes the active one.
    Form().Activated();
    if (backend_.modalScript) backend_.modalScript(Form());
    if (Form().Showing()) Form().Hide();
  }
  TRect RestoredGeometry() override {
    return Form().WindowState() == TWindowState::wsMinimized ? restored_ : CurrentGeometry();
  }
  TRect CurrentGeometry() override {
    return {Form().Left(), Form().Top(), Form().Left() + Form().ClientWidth(),
            Form().Top() + Form().ClientHeight()};
  }

 private:
  TForm& Form() const { return static_cast<TForm&>(control_); }
  void TellFrame() {
    if (framed_ || !backend_.framesToldWhenShown) return;
    framed_ = true;
    Form().FrameKnown();
  }

  HeadlessBackend& backend_;
  TControl& control_;
  TRect restored_;
  bool framed_ = false;
};

}  // namespace

const HeadlessPaint& PaintOf(const TControl& control) {
  static const HeadlessPaint none;
  // Forms, and controls whose peer is not a plain headless peer, all share one record with zero
  // repaints.
  auto* peer = dynamic_cast<HeadlessPeer*>(control.Peer());
  return peer ? peer->paint_ : none;
}

HeadlessBackend::HeadlessBackend() {
  // An exe name set before the backend is kept; only an empty one is filled from the running
  // executable's path.
  if (Application().ExeName().empty()) Application().SetExeName(ExecutablePath());
}
HeadlessBackend::~HeadlessBackend() = default;

std::unique_ptr<ControlPeer> HeadlessBackend::CreatePeer(TControl& control) {
  if (control.Kind() == ControlKind::Form)
    return std::make_unique<HeadlessFormPeer>(*this, control);
  return std::make_unique<HeadlessPeer>(control);
}

std::unique_ptr<TimerEngine> HeadlessBackend::CreateTimerEngine(TTimer& timer) {
  return std::make_unique<HeadlessTimerEngine>(clock, timer);
}

std::unique_ptr<MediaDevice> HeadlessBackend::CreateMediaDevice() {
  return std::make_unique<RecordingMediaDevice>();
}

void HeadlessBackend::ShowMessage(const std::string& caption, const std::string& text,
                                  MessageIcon icon) {
  messages.push_back({caption, text, icon});
  // The handler receives the record just stored, so it already appears in messages.
  if (onMessage) onMessage(messages.back());
}

TRect HeadlessBackend::FrameFor(TBorderStyle style) const {
  switch (style) {
    case TBorderStyle::bsSizeable:
      return {8, 31, 8, 8};
    case TBorderStyle::bsDialog:
      return {3, 26, 3, 3};
    case TBorderStyle::bsNone:
      break;
  }
  // bsNone and any style not listed have no frame at all.
  return {0, 0, 0, 0};
}

}  // namespace zk
