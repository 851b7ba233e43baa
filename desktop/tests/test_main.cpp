// Qt tests need the application object before any widget exists; they run on the offscreen
// platform so no display is needed.

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

// The leaks that are not ours to fix, as cmake/lsan.supp lists them: the font fallback lookups keep
// fontconfig patterns, and D-Bus its connection data, to the end of the process. The leak checker
// asks for these itself, so they hold however the tests are started.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
