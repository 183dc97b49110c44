#include "platform/Atoms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zk {
namespace {

// The table is shared by the whole process, so every test uses names of its own.

TEST(Atoms, SameNameIgnoringAsciiCaseGivesSameValueInAtomRange) {
  const std::uint16_t atom = GlobalAddAtom("Zelkit_1");
  EXPECT_GE(atom, 0xC000);
  EXPECT_EQ(GlobalAddAtom("ZELKIT_1"), atom);
  EXPECT_EQ(GlobalAddAtom("zelkit_1"), atom);
  EXPECT_NE(GlobalAddAtom("Zelkit_2"), atom);
  // Only ASCII letters fold: these are two different names.
  EXPECT_NE(GlobalAddAtom("Zelkit_\xC3\x84"), GlobalAddAtom("Zelkit_\xC3\xA4"));
}

TEST(Atoms, EveryAddNeedsItsOwnDelete) {
  const std::uint16_t atom = GlobalAddAtom("counted");
  ASSERT_EQ(GlobalAddAtom("COUNTED"), atom);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(GlobalDeleteAtom(atom), 0);
  // Freed now: a further delete fails and hands the atom back.
  EXPECT_EQ(GlobalDeleteAtom(atom), atom);
}

TEST(Atoms, FreedNameGetsAnAtomAgainAndOthersStay) {
  const std::uint16_t kept = GlobalAddAtom("kept");
  const std::uint16_t freed = GlobalAddAtom("freed");
  ASSERT_EQ(GlobalDeleteAtom(freed), 0);
  const std::uint16_t again = GlobalAddAtom("freed");
  EXPECT_GE(again, 0xC000);
  EXPECT_NE(again, kept);
  EXPECT_EQ(GlobalAddAtom("kept"), kept);
  EXPECT_EQ(GlobalDeleteAtom(again), 0);
}

TEST(Atoms, UnknownAndIntegerAtoms) {
  EXPECT_EQ(GlobalDeleteAtom(0xFFFF), 0xFFFF);  // never given out
  EXPECT_EQ(GlobalDeleteAtom(0x1234), 0);       // integer atoms have nothing to free
  EXPECT_EQ(GlobalAddAtom(""), 0);
}

TEST(Atoms, ManyLiveNamesGetDistinctValuesUntilTheRangeRunsOut) {
  std::set<std::uint16_t> seen;
  std::uint16_t atom = 0;
  for (int i = 0; i <= 0x4000; ++i) {
    atom = GlobalAddAtom("fill" + std::to_string(i));
    if (atom == 0) break;
    EXPECT_GE(atom, 0xC000);
    EXPECT_TRUE(seen.insert(atom).second) << i;
  }
  EXPECT_EQ(atom, 0) << "more than 0x4000 atoms given out";
  // A freed value is what lets the next name in.
  ASSERT_EQ(GlobalDeleteAtom(*seen.begin()), 0);
  EXPECT_EQ(GlobalAddAtom("latecomer"), *seen.begin());
  for (std::uint16_t a : seen) GlobalDeleteAtom(a);
}

}  // namespace
}  // namespace zk
