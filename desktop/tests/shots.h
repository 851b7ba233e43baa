#pragma once
// What a program that writes pictures of the window needs: the offscreen platform, a private data
// root, the application object with the font substitutions and the paper theme installed as the
// application starts with them, the window's texts, and its output folder (the one argument),
// made.

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/account/account.h"
#include "desktop/demos/demos.h"
#include "desktop/main/main_window.h"
#include "desktop/main/window_looks.h"
#include "desktop/main/window_texts.h"
#include "desktop/look/font_register.h"
#include "desktop/look/theme.h"
#include "desktop/session/session.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "project/project.h"

namespace tsm_desktop_test {

struct Shots {
  QtEnv env;
  QApplication app;
  QString out;

  Shots(int& argc, char** argv) : app(offscreen(argc), argv), out(QString::fromLocal8Bit(argv[1])) {
    tessomar_desktop::hand_window_texts();
    tessomar_desktop::hand_window_looks();
    tessomar_desktop::install_font_substitutions();
    tessomar_desktop::theme::inject(tessomar_desktop::ThemeKind::paper, app);
    QDir().mkpath(out);
  }

 private:
  static int& offscreen(int& argc) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return argc;
  }
};

// The preferences of a window that reads none.
inline std::optional<std::string> no_prefs(std::string_view) { return std::nullopt; }

// Shows the window at `size` (its own when none) with its author signed in, as Amy when `named`.
// TSM_SHOT_SIZE ("720x480") takes the place of `size`, so every picture can be looked at in a
// small window too.
inline void show_signed_in(tessomar_desktop::MainWindow& window, std::optional<QSize> size, bool named = false) {
  if (const char* asked = std::getenv("TSM_SHOT_SIZE")) {
    int w = 0, h = 0;
    if (std::sscanf(asked, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) size = QSize(w, h);
  }
  if (size) window.resize(*size);
  window.show();
  auto& account = state_of(window.app().account());
  account.signed_in = true;
  if (named) account.status = tessomar_desktop::AccountStatus{"amy@example.org", "Amy"};
}

// Draws the window twice (the second pass lays out what the first added) and lets the event loop
// run before the picture is taken: a pass that changes a label's font asks for its new height
// through the loop, and a picture taken at once shows the label clipped at its old one.
inline QPixmap settled_picture(tessomar_desktop::MainWindow& window) {
  window.root().pass(window.app());
  QTest::qWait(50);
  window.root().pass(window.app());
  QTest::qWait(30);
  return picture_of(window);
}

// Writes the window without its toast to `path` as a PNG.
inline void save_window(tessomar_desktop::MainWindow& window, const QString& path) {
  window.app().dismiss_toast();
  settled_picture(window).save(path);
}

// Writes the guide as a project at `root`: one folder per chapter holding its Markdown cards.
// False when the project cannot be made.
inline bool write_guide_project(const std::filesystem::path& root) {
  if (!tessomar_project::Project::write_scaffold(root, "\u781a\u821f\u6307\u5357")) return false;
  for (const tessomar_desktop::demos::GuideChapter& chapter : tessomar_desktop::demos::guide_chapters()) {
    const std::filesystem::path folder = root / std::string(chapter.title);
    std::filesystem::create_directories(folder);
    for (std::string_view text : chapter.cards) {
      const tessomar_desktop::demos::TitleBody card = tessomar_desktop::demos::split_card_text(text);
      std::ofstream(folder / (card.title + ".md")) << card.body;
    }
  }
  return true;
}

// Opens the project at `root` in the studio and waits until its cards and their texts are read.
// False when it does not open.
inline bool open_and_wait(tessomar_desktop::App& app, const std::filesystem::path& root) {
  app.session().open_project_async(root.string(), tessomar_desktop::AfterOpen::studio());
  return QTest::qWaitFor(
      [&] {
        return app.session().project() != nullptr && !app.session().state().opening_path;
      },
      30000);
}

// The open project's card file titled `title`, or null.
inline const tessomar_desktop::Card* card_titled(const tessomar_desktop::App& app, std::string_view title) {
  for (const tessomar_desktop::Card& c : app.session().state().list) {
    if (c.kind == tessomar_project::NodeKind::file && c.title == title) return &c;
  }
  return nullptr;
}

}  // namespace tsm_desktop_test
