// Qt tests need the application object before any widget exists; they run on the offscreen
// platform so no display is needed, with the window's texts handed over first as the
// application's main does.

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "desktop/main/window_texts.h"

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
