#pragma once
// What a program that writes pictures of the window needs: the offscreen platform, a private data
// root, the application object with the font substitutions, and its output folder (the one
// argument), made.

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdlib>

#include "desktop/app/app.h"
#include "desktop/app/main_window.h"
#include "desktop/look/font_register.h"
#include "desktop/views/root_view.h"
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

  // Draws the window without a toast, lets it settle, and writes it as `<out>/<name>.png`.
  void shoot(tessomar_desktop::MainWindow& window, const QString& name) const {
    tessomar_desktop::App& app = window.app();
    app.dismiss_toast();
    window.root().render(app);
    QTest::qWait(50);
    window.root().render(app);
    window.grab().save(out + "/" + name + ".png");
  }

 private:
  static int& offscreen(int& argc) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return argc;
  }
};

}  // namespace tsm_desktop_test
