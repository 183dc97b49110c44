// Global hot keys: which registrations are refused (and that a refusal changes nothing),
// what unregistering gives back, and one message per key press, auto-repeat included.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "contract/BackendDriver.h"
#include "platform/HotKeyService.h"

namespace zk::contract {
namespace {

using Ids = std::vector<std::intptr_t>;

constexpr unsigned kF1 = 0x70, kF2 = 0x71, kF3 = 0x72, kF4 = 0x73, kF5 = 0x74, kF6 = 0x75,
                   kF7 = 0x76, kF8 = 0x77, kF9 = 0x78;

class HotKeyContract : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    if (IsSkipped()) return;
    HotKeys().OnHotKey = [this](std::intptr_t id) { messages_.push_back(id); };
  }
  void TearDown() override {
    if (!IsSkipped()) HotKeys().OnHotKey = nullptr;
  }
  HotKeyService& HotKeys() { return Driver().TheBackend().HotKeys(); }
  // The hot-key messages that pressing the combination gives.
  Ids Press(unsigned modifiers, unsigned virtualKey) {
    messages_.clear();
    Driver().Press(modifiers, virtualKey);
    return messages_;
  }
  Ids Hold(unsigned modifiers, unsigned virtualKey, int ms) {
    messages_.clear();
    Driver().Hold(modifiers, virtualKey, ms);
    return messages_;
  }

  Ids messages_;
};

TEST_P(HotKeyContract, KeysTheKeyboardCannotProduceAreRefused) {
  EXPECT_FALSE(HotKeys().RegisterHotKey(1, 0, 0));
  EXPECT_FALSE(HotKeys().RegisterHotKey(1, kModControl, 0));
  EXPECT_FALSE(HotKeys().UnregisterHotKey(1)) << "a key that no keyboard has holds nothing";
  // A key that this keyboard's layout lacks is refused too; a backend may keep it under its
  // identifier and grab it once a new layout brings the key, so only the refusal is common.
  if (std::optional<unsigned> missing = Driver().KeyNotOnKeyboard()) {
    EXPECT_FALSE(HotKeys().RegisterHotKey(2, 0, *missing));
    HotKeys().UnregisterHotKey(2);
    EXPECT_FALSE(HotKeys().RegisterHotKey(2, kModControl, *missing));
    HotKeys().UnregisterHotKey(2);
  }
}

TEST_P(HotKeyContract, ACombinationHeldByAnotherClientIsRefusedWithoutTrace) {
  ASSERT_TRUE(Driver().HoldElsewhere(0, kF2));
  const bool registered = HotKeys().RegisterHotKey(2, 0, kF2);
  // A desktop that binds later refuses silently: the registration stands, and does nothing.
  if (Driver().KeyTraits().refusesHeldCombinationsAtOnce) {
    EXPECT_FALSE(registered);
    EXPECT_FALSE(HotKeys().UnregisterHotKey(2));
  }
  EXPECT_EQ(Press(0, kF2), Ids{});
  // The same key with a modifier is another combination, free for us.
  ASSERT_TRUE(HotKeys().RegisterHotKey(3, kModShift, kF2));
  EXPECT_EQ(Press(kModShift, kF2), Ids{3});
}

// Registering under an identifier in use is refused, and the registration that holds the
// identifier stays as it was: a caller that wants another combination unregisters first.
TEST_P(HotKeyContract, AnIdentifierInUseIsRefusedAndKeepsItsCombination) {
  ASSERT_TRUE(HotKeys().RegisterHotKey(4, 0, kF3));
  EXPECT_FALSE(HotKeys().RegisterHotKey(4, kModControl, kF3));
  EXPECT_FALSE(HotKeys().RegisterHotKey(4, 0, kF4));
  EXPECT_FALSE(HotKeys().RegisterHotKey(4, 0, kF3));
  EXPECT_EQ(Press(0, kF3), Ids{4});
  EXPECT_EQ(Press(kModControl, kF3), Ids{});
  EXPECT_EQ(Press(0, kF4), Ids{});
  // The refused combinations were never taken: another client may hold them.
  EXPECT_TRUE(Driver().HoldElsewhere(0, kF4));

  ASSERT_TRUE(HotKeys().UnregisterHotKey(4));
  ASSERT_TRUE(HotKeys().RegisterHotKey(4, kModControl, kF3));
  EXPECT_EQ(Press(kModControl, kF3), Ids{4});
  EXPECT_EQ(Press(0, kF3), Ids{});
}

TEST_P(HotKeyContract, ACombinationInUseUnderAnotherIdentifierIsRefused) {
  ASSERT_TRUE(HotKeys().RegisterHotKey(5, 0, kF5));
  EXPECT_FALSE(HotKeys().RegisterHotKey(6, 0, kF5));
  EXPECT_EQ(Press(0, kF5), Ids{5});
  EXPECT_FALSE(HotKeys().UnregisterHotKey(6));
  EXPECT_EQ(Press(0, kF5), Ids{5}) << "withdrawing the refused one leaves the first in place";
}

TEST_P(HotKeyContract, UnregisteringGivesTheCombinationBack) {
  ASSERT_TRUE(HotKeys().RegisterHotKey(7, kModControl, kF6));
  EXPECT_TRUE(HotKeys().UnregisterHotKey(7));
  EXPECT_FALSE(HotKeys().UnregisterHotKey(7));
  EXPECT_EQ(Press(kModControl, kF6), Ids{});
  if (Driver().KeyTraits().freesUnregisteredCombinations) {
    EXPECT_TRUE(Driver().HoldElsewhere(kModControl, kF6)) << "still held by us";
    EXPECT_FALSE(HotKeys().RegisterHotKey(7, kModControl, kF6));
  } else {
    // The desktop keeps the key for the program: registered again, it works again.
    ASSERT_TRUE(HotKeys().RegisterHotKey(7, kModControl, kF6));
    EXPECT_EQ(Press(kModControl, kF6), Ids{7});
  }
}

TEST_P(HotKeyContract, EveryPressOfTheExactCombinationGivesOneMessage) {
  ASSERT_TRUE(HotKeys().RegisterHotKey(8, 0, kF7));
  ASSERT_TRUE(HotKeys().RegisterHotKey(9, kModControl, kF7));
  EXPECT_EQ(Press(0, kF7), Ids{8});
  EXPECT_EQ(Press(0, kF7), Ids{8});
  EXPECT_EQ(Press(kModControl, kF7), Ids{9});
  EXPECT_EQ(Press(kModShift, kF7), Ids{});
  EXPECT_EQ(Press(kModShift | kModControl, kF7), Ids{});
  EXPECT_EQ(Press(0, kF1), Ids{});
}

TEST_P(HotKeyContract, AHeldKeyGivesOneMessagePerAutoRepeatAndNoneAfterItsRelease) {
  ASSERT_TRUE(HotKeys().RegisterHotKey(10, 0, kF8));
  const Ids held = Hold(0, kF8, 1500);
  EXPECT_GE(held.size(), 3u) << "the keyboard repeats a key held for a second and a half";
  EXPECT_EQ(std::count(held.begin(), held.end(), 10), std::ssize(held));
  EXPECT_EQ(Press(0, kF9), Ids{});
}

ZELKIT_CONTRACT_CASES(HotKeyContract);

}  // namespace
}  // namespace zk::contract
