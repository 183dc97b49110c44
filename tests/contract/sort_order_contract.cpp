// The order of names: the sound list of a folder comes out the same on every system. Hyphens,
// dashes and apostrophes count only where nothing else tells two names apart; other marks,
// the "." among them, sort before digits and letters; digits compare one by one.
#include <algorithm>
#include <string>
#include <vector>

#include "contract/BackendDriver.h"
#include "platform/Collation.h"

namespace zk::contract {
namespace {

class SortOrderContract : public ContractTest {};

// In the order that every backend's comparison gives.
const std::vector<std::string> kSorted = {
    "1.mp3",       "a b.mp3",      "a.mp3",       "A.mp3",   "ab.mp3",   "abc.mp3",   "a-c.mp3",
    "a－c.mp3",    "a〜c.mp3",     "ad.mp3",      "B.mp3",   "coop.mp3", "co-op.mp3", "Co-op.mp3",
    "e-.mp3",      "é.mp3",        "f.mp3",       "its.mp3", "its-.mp3", "it's.mp3",  "it-s.mp3",
    "Sound-1.mp3", "Sound-10.mp3", "Sound-2.mp3", "x.mp3",   "-x.mp3",   "あ.mp3",    "い.mp3",
};

int Sign(int value) {
  return (value > 0) - (value < 0);
}

TEST_P(SortOrderContract, OneTableOfNamesSortsTheSameEverywhere) {
  std::vector<std::string> names(kSorted.rbegin(), kSorted.rend());
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareLocale(a, b) < 0; });
  EXPECT_EQ(names, kSorted);
  // Every pair on its own, both ways round: no two names compare equal.
  for (size_t i = 0; i < kSorted.size(); ++i)
    for (size_t j = 0; j < kSorted.size(); ++j)
      EXPECT_EQ(Sign(CompareLocale(kSorted[i], kSorted[j])), (i > j) - (i < j))
          << kSorted[i] << " vs " << kSorted[j];
}

ZELKIT_CONTRACT_CASES(SortOrderContract);

}  // namespace
}  // namespace zk::contract
