// The screens that build their widgets afresh from a feature's state build them again when that
// state changes through the feature's own operation: a change that left the feature's revision
// where it was would leave the screen showing what was.

#include <QLabel>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/app/app.h"
#include "desktop/components/elided.h"
#include "desktop/library/library.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/library_window.h"
#include "workspace/project_trash.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using tsm_desktop_test::prefs_from;

struct Screens : tsm_desktop_test::LibraryWindow {
  Screens() : LibraryWindow(prefs_from({}), 900) {}
  void read_library() {
    app.library().refresh();
    ASSERT_TRUE(wait([&] { return !app.library().state().rows_loading; }));
  }
  // The root the library lists for the one project it holds.
  std::string listed_root() {
    EXPECT_EQ(app.library().state().rows.size(), 1u);
    return app.library().state().rows.empty() ? std::string() : app.library().state().rows[0].root;
  }
  // Whether a label under `parent` shows `text` in full.
  bool shows_title(const QString& parent, const QString& text) {
    QWidget* under = find(parent);
    if (!under) return false;
    for (const ui::ElidedLabel* label : under->findChildren<ui::ElidedLabel*>()) {
      if (label->full_text() == text && label->isVisibleTo(&window)) return true;
    }
    return false;
  }
  fs::path alpha;
};

TEST(DrawnAgain, EachScreenFollowsAChangeMadeThroughItsFeature) {
  struct Case {
    const char* name;
    Screen screen;
    std::function<void(Screens&)> change;
    std::function<bool(Screens&)> shows;
  };
  const Case cases[] = {
      {"the home page's cards list a project the library read",
       Screen::home,
       [](Screens& w) {
         w.make_project("Beta", "book");
         w.read_library();
       },
       [](Screens& w) { return w.shows_title("home-cards", "Beta"); }},
      {"the projects page's tile shows it joined the selection",
       Screen::projects,
       [](Screens& w) {
         const std::string root = w.listed_root();
         ASSERT_TRUE(w.app.library().select_tile(root, true, false, {root}));
       },
       [](Screens& w) {
         QWidget* tile = w.find(QString::fromStdString("project-" + w.listed_root()));
         return tile && tile->property("role").toByteArray() == "project-tile-selected";
       }},
      {"the trash page lists a project the library found in the trash",
       Screen::trash,
       [](Screens& w) {
         ASSERT_TRUE(tessomar_workspace::project_trash(w.alpha));
         w.app.library().refresh_trash();
       },
       [](Screens& w) { return w.shows_title("trash-lists", "Alpha"); }},
      {"the batch bar names a project the batch could not move",
       Screen::projects,
       [](Screens& w) {
         const std::string root = w.listed_root();
         // No longer a project: its move to the trash fails.
         fs::remove(w.alpha / ".tessomar/project.yaml");
         ASSERT_TRUE(w.app.library().select_tile(root, true, false, {root}));
         w.app.library().move_selection_to_trash();
         ASSERT_TRUE(w.wait([&] { return !w.app.library().state().batch_running; }));
       },
       [](Screens& w) {
         auto* failed = w.find<QLabel>("batch-failed");
         return failed && failed->isVisibleTo(&w.window) && failed->text().contains("Alpha");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screens w;
    w.alpha = w.make_project("Alpha", "book");
    w.read_library();
    w.app.shell().navigate(c.screen);
    w.pass();
    ASSERT_FALSE(c.shows(w)) << "shown before the change";
    c.change(w);
    w.pass();
    EXPECT_TRUE(c.shows(w));
  }
}

}  // namespace
}  // namespace tessomar_desktop
