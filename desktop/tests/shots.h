#pragma once
// What a program that writes pictures of the window needs: the offscreen platform, a private data
// root, the application object with the font substitutions, and its output folder (the one
// argument), made.

#include <QApplication>
#include <QDir>

#include <cstdlib>

#include "desktop/look/font_register.h"
#include "desktop/tests/fixture.h"

namespace tsm_desktop_test {

struct Shots {
  QtEnv env;
  QApplication app;
  QString out;

  Shots(int& argc, char** argv) : app(offscreen(argc), argv), out(QString::fromLocal8Bit(argv[1])) {
    tessomar_desktop::install_font_substitutions();
    QDir().mkpath(out);
  }

 private:
  static int& offscreen(int& argc) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return argc;
  }
};

}  // namespace tsm_desktop_test
