// The two text comparisons behind the sound list and the name lookups.
#include <gtest/gtest.h>

#include <string>

#include "platform/Collation.h"

namespace {

int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(CompareLocaleTest, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"Sound-1.mp3", "Sound-10.mp3", -1},  // "." sorts before digits
      {"Sound-10.mp3", "Sound-2.mp3", -1},  // digits one by one, not as numbers
      {"Sound-9.mp3", "Sound-10.mp3", 1},
      {"a.mp3", "B.mp3", -1},  // by letter first, not by code point
      {"a.mp3", "A.mp3", -1},  // then lower case before upper case
      {"A.mp3", "a.mp3", 1},
      {"abc", "abc", 0},
      {"", "a", -1},
      {"é.mp3", "f.mp3", -1},
      {"あ.mp3", "い.mp3", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(zk::CompareLocale(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(zk::CompareLocale(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(CompareIgnoreCaseTest, Cases) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"clRed", "CLRED", 0},    {"clred", "clRed", 0}, {"clAqua", "clBlack", -1},
      {"clBlack", "claqua", 1}, {"", "", 0},           {"Ä", "ä", 0},
      {"clRed", "clRed2", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(zk::CompareIgnoreCase(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
  }
}

}  // namespace
