// Test entry for the real backend: a QApplication on the X server of the test session
// (scripts/with-desktop), or on the offscreen platform when QT_QPA_PLATFORM says so.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
