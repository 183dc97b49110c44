// The order of names on Linux, which compares them as Japanese whatever the desktop's language:
// kanji in the Japanese dictionary order, kana by their sound before their kind, and no two
// different names equal.
#include <gtest/gtest.h>

#include "platform/Collation.h"

namespace {

int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(JapaneseOrderTest, Cases) {
  struct Case {
    const char* a;
    const char* b;
  };
  // a sorts before b.
  const Case cases[] = {
      {"月.mp3", "日.mp3"},  // げつ before にち, though 日 has the lower code point
      {"本.mp3", "木.mp3"},  // ほん before ぼく
      {"あ.mp3", "ア.mp3"},  // the same sound: hiragana first
      {"ア.mp3", "い.mp3"},  // the sound before the kind of kana
      {"ア.mp3", "ｱ.mp3"},   // full width before half width
      {"ｱ.mp3", "い.mp3"},  {"A.mp3", "Ａ.mp3"},    // a plain letter before its full-width form
      {"Ａ.mp3", "b.mp3"},  {"あ-.mp3", "ア.mp3"},  // the marks count only after the kind of kana
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(zk::CompareLocale(c.a, c.b)), -1) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(zk::CompareLocale(c.b, c.a)), 1) << c.b << " vs " << c.a;
  }
}

}  // namespace
