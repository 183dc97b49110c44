// The hot-key cases of the contract on the portal service, inside the KDE Plasma Wayland
// session of scripts/with-wayland-session: key chords go into the compositor through its
// fake-input protocol (zelkit-fake-keys, named by ZELKIT_FAKE_KEYS) while another window has
// the focus, and other programs that want the same keys are other sessions of the portal.
#include <chrono>
#include <cstdlib>

#include "contract/QtLoopDriver.h"
#include "platform/portal/PortalHotKeys.h"
#include "platform/qt/QtBackend.h"

namespace zk::contract {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kVkF1 = 0x70, kVkF12 = 0x7B;

std::string Chord(unsigned modifiers, unsigned virtualKey) {
  std::string keys;
  if (modifiers & kModShift) keys += "shift+";
  if (modifiers & kModControl) keys += "ctrl+";
  if (modifiers & kModAlt) keys += "alt+";
  if (virtualKey < kVkF1 || virtualKey > kVkF12) {
    ADD_FAILURE() << "no key name for virtual key " << virtualKey;
    return keys + "F1";
  }
  return keys + "F" + std::to_string(virtualKey - kVkF1 + 1);
}

// The Qt backend with the portal's hot keys, whatever the session would choose.
class PortalBackend : public QtBackend {
 public:
  HotKeyService& HotKeys() override { return hotKeys; }
  PortalHotKeys hotKeys{"ZelkitContract"};
};

class PortalDriver : public QtLoopDriver {
 public:
  PortalDriver() : QtLoopDriver(10s) { SetBackend(&backend_); }
  ~PortalDriver() override {
    other_.reset();
    sentinel_.reset();
    SetBackend(nullptr);
  }

  // Run only inside scripts/with-wayland-session (CTest starts it): a missing piece there is a
  // fault, not a reason to skip.
  std::string Unavailable() override {
    EXPECT_TRUE(std::getenv("ZELKIT_FAKE_KEYS")) << "no key injection";
    EXPECT_NE(PortalHotKeys::OfferedVersion(), 0u) << "no GlobalShortcuts portal";
    return {};
  }
  Backend& TheBackend() override { return backend_; }

  void Press(unsigned modifiers, unsigned virtualKey) override {
    Type("", Chord(modifiers, virtualKey));
  }
  void Hold(unsigned modifiers, unsigned virtualKey, int ms) override {
    Type("--hold " + std::to_string(ms) + " ", Chord(modifiers, virtualKey));
  }
  // Another program's session of the portal binds the combination; it holds it when a press
  // reaches it.
  bool HoldElsewhere(unsigned modifiers, unsigned virtualKey) override {
    if (!other_) {
      other_ = std::make_unique<PortalHotKeys>("ZelkitContractOther");
      other_->OnHotKey = [this](std::intptr_t) { ++otherHits_; };
    }
    if (!other_->RegisterHotKey(++otherIds_, modifiers, virtualKey)) return false;
    const int before = otherHits_;
    Press(modifiers, virtualKey);
    return otherHits_ > before;
  }
  // The portal names keys by their symbols; which of them a keyboard has is the desktop's
  // business.
  std::optional<unsigned> KeyNotOnKeyboard() override { return std::nullopt; }
  HotKeyTraits KeyTraits() override {
    return {.refusesHeldCombinationsAtOnce = false, .freesUnregisteredCombinations = false};
  }

  // The hot-key cases make no window.
  std::uintptr_t WindowIdentity(TForm&) override { return 0; }
  bool TopmostOnScreen(TForm&) override { return false; }
  ScreenGeometry OnScreen(TForm&) override { return {}; }

 private:
  // Types the chord, then F12, whose activation the driver waits for: the compositor handles
  // key events in order and the portal passes their activations on in order, so every message
  // of the chord has been handled by then. F12 is bound by a session of the driver's own.
  void Type(const std::string& options, const std::string& chord) {
    if (!sentinel_) {
      sentinel_ = std::make_unique<PortalHotKeys>("ZelkitContractSentinel");
      sentinel_->OnHotKey = [this](std::intptr_t) { ++sentinelHits_; };
      EXPECT_TRUE(sentinel_->RegisterHotKey(0, 0, kVkF12));
    }
    // Whatever was registered last is bound before the keys come.
    EXPECT_TRUE(Eventually([&] {
      return backend_.hotKeys.Settled() && sentinel_->Settled() && (!other_ || other_->Settled());
    })) << "the portal never answered";
    const int before = sentinelHits_;
    const std::string command = std::string(std::getenv("ZELKIT_FAKE_KEYS")) + " " + options +
                                chord + " && " + std::getenv("ZELKIT_FAKE_KEYS") + " F12";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(Eventually([&] { return sentinelHits_ > before; })) << "the keys never arrived";
  }

  PortalBackend backend_;
  std::unique_ptr<PortalHotKeys> sentinel_, other_;
  int sentinelHits_ = 0, otherHits_ = 0, otherIds_ = 0;
};

}  // namespace

BackendUnderTest ContractBackend() {
  return {"Portal", [] { return std::make_unique<PortalDriver>(); }};
}

}  // namespace zk::contract
