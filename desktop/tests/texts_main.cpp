// The main of a test program whose cases read the window's texts without making a window: the
// window's tables are handed to the lookup first, as the application's main does.

#include <gtest/gtest.h>

#include "desktop/main/window_texts.h"

int main(int argc, char** argv) {
  tessomar_desktop::hand_window_texts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
