#pragma once
// The contract every backend keeps: timers, hot keys, media devices, form geometry and the
// order of names, as one table of cases (the *_contract.cpp files next to this header) that
// runs against each backend through a driver. A new backend passes the contract by giving a
// driver and naming it:
//
//   BackendUnderTest ContractBackend() {
//     return {"Win32", [] { return std::make_unique<Win32Driver>(); }};
//   }
//
// The driver (all that differs between backends):
//   construction      makes the backend and installs it as the current one; the destructor
//                     uninstalls it (every component of a case is gone by then)
//   Unavailable()     why the backend cannot run here (no X server, say): the cases skip
//   time              NowMs, Wait (time passes, events are handled), Stall (the thread is busy,
//                     nothing is handled), Eventually (a condition that the window system
//                     brings about in its own time), Tolerance (how early or late a timer
//                     event may be seen)
//   keyboard          Press and Hold a combination while another application has the focus,
//                     returning once every hot-key message they cause has been handled;
//                     HoldElsewhere makes another client hold a combination; KeyNotOnKeyboard
//                     names a virtual key that this keyboard cannot produce, if there is one;
//                     KeyTraits tells where the system behind the hot keys differs
//   windows           WindowIdentity, TopmostOnScreen, OnScreen: the form's window as the
//                     window system has it, not as the form remembers it
//
// The cases use the virtual keys F1 to F11 (0x70 to 0x7A), the modifiers Shift and Control,
// and the sounds of mp3/ in the source tree; a driver may keep F12 for itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Backend.h"
#include "platform/Component.h"
#include "platform/Form.h"

namespace zk::contract {

// How far from its due time a timer event may be seen, in milliseconds.
struct Tolerance {
  int early = 0;
  int late = 0;
};

// Where the systems behind the hot keys differ. The X11 grabs, RegisterHotKey and the headless
// backend answer everything at once; the desktop's GlobalShortcuts portal binds later, and the
// desktop keeps a key for the program that had it.
struct HotKeyTraits {
  // RegisterHotKey answers false at once for a combination another client holds.
  bool refusesHeldCombinationsAtOnce = true;
  // Another client may take a combination as soon as it is unregistered.
  bool freesUnregisteredCombinations = true;
};

// Where a form's window is on the screen: its outer rectangle (frame included) and its
// client rectangle.
struct ScreenGeometry {
  TRect outer;
  TRect client;
};

class BackendDriver {
 public:
  virtual ~BackendDriver() = default;
  virtual std::string Unavailable() { return {}; }
  virtual Backend& TheBackend() = 0;

  virtual std::int64_t NowMs() = 0;
  virtual void Wait(int ms) = 0;
  virtual void Stall(int ms) = 0;
  // True once `condition` holds; false when it did not come about within a few seconds. A
  // backend that shows every change at once asks only once.
  virtual bool Eventually(const std::function<bool()>& condition) = 0;
  virtual Tolerance TimerTolerance() = 0;

  virtual void Press(unsigned modifiers, unsigned virtualKey) = 0;
  // Holds the combination down for `ms`, letting the keyboard repeat it, then lets it go.
  virtual void Hold(unsigned modifiers, unsigned virtualKey, int ms) = 0;
  // Another client takes the combination, for as long as the driver lives. False when it
  // could not (someone holds it already).
  virtual bool HoldElsewhere(unsigned modifiers, unsigned virtualKey) = 0;
  virtual std::optional<unsigned> KeyNotOnKeyboard() = 0;
  virtual HotKeyTraits KeyTraits() { return {}; }

  // The same value for as long as the form keeps its window.
  virtual std::uintptr_t WindowIdentity(TForm& form) = 0;
  virtual bool TopmostOnScreen(TForm& form) = 0;
  virtual ScreenGeometry OnScreen(TForm& form) = 0;
};

struct BackendUnderTest {
  std::string name;
  std::function<std::unique_ptr<BackendDriver>()> make;
};

// The backend of this test program: each driver file defines it.
BackendUnderTest ContractBackend();

inline std::string BackendName(const ::testing::TestParamInfo<BackendUnderTest>& info) {
  return info.param.name;
}
inline void PrintTo(const BackendUnderTest& backend, std::ostream* os) {
  *os << backend.name;
}

// Each case gets a fresh backend; the components it makes are owned by `owner` and go first.
class ContractTest : public ::testing::TestWithParam<BackendUnderTest> {
 protected:
  ContractTest() : driver_(GetParam().make()) {}
  void SetUp() override {
    if (const std::string why = driver_->Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  BackendDriver& Driver() { return *driver_; }

  std::unique_ptr<BackendDriver> driver_;
  TComponent owner{nullptr, "owner"};
};

}  // namespace zk::contract

// Runs a fixture's cases against the backend of this test program.
#define ZELKIT_CONTRACT_CASES(Fixture)                                           \
  INSTANTIATE_TEST_SUITE_P(Contract, Fixture,                                    \
                           ::testing::Values(::zk::contract::ContractBackend()), \
                           ::zk::contract::BackendName)
