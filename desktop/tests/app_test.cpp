#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/app/app.h"
#include "desktop/tests/fixture.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::QtEnv;
using P = tsm_desktop_test::Prefs;

TEST(AppState, FreshAppHasTheStartingValues) {
  QtEnv env;
  AppOnWindow w;
  const App& a = *w.app;
  EXPECT_EQ(a.screen, Screen::home);
  EXPECT_EQ(a.studio_mode, StudioMode::body);
  EXPECT_EQ(a.mode_before_focus, StudioMode::body);
  EXPECT_EQ(a.studio_overlay, StudioOverlay::none);
  EXPECT_FALSE(a.project.has_value());
  EXPECT_TRUE(a.project_path.empty());
  EXPECT_FALSE(a.selected_id.has_value());
  EXPECT_FALSE(a.editing_id.has_value());
  EXPECT_EQ(a.save_state, SaveState::clean);
  for (const MenuAnchor* m : {&a.card_menu, &a.status_menu, &a.sort_menu, &a.cloud_menu,
                              &a.paper_template_menu, &a.prose_font_menu, &a.project_menu}) {
    EXPECT_FALSE(m->open);
  }
  EXPECT_FALSE(a.trash_menu.has_value());
  EXPECT_FALSE(a.switcher_open);
  EXPECT_FALSE(a.menu_cursor.has_value());
  EXPECT_FALSE(a.toast_text.has_value());
  EXPECT_FALSE(a.undo_offer.has_value());
  EXPECT_FALSE(a.timeline_on.has_value());
  EXPECT_FALSE(a.backup_on.has_value());
  EXPECT_FALSE(a.settings_category.has_value());
  EXPECT_TRUE(a.home_stale);
  EXPECT_EQ(a.new_project_template, "blank");
  EXPECT_EQ(a.find_scope, 1);
  EXPECT_EQ(a.jump_tab, 0);
  EXPECT_FLOAT_EQ(a.scale_factor, 1.0f);
  EXPECT_FALSE(a.preview_page_width.has_value());
  EXPECT_FALSE(a.account.has_value());
  EXPECT_FALSE(a.login_pending.has_value());
  EXPECT_FALSE(a.ai_current.has_value());
  for (const auto& slot : a.ai_slots) EXPECT_FALSE(slot.has_value());
  EXPECT_TRUE(a.chat_turns.empty());
  EXPECT_FALSE(a.shelf.has_value());
  EXPECT_FALSE(a.init_job.has_value());
  EXPECT_FALSE(a.import_job.has_value());
  EXPECT_FALSE(a.embed_download_job.has_value());
  EXPECT_FALSE(a.quit_waiting);
  for (Generation g : {a.autosave_generation, a.toast_generation, a.open_generation, a.home_generation,
                       a.book_preview_generation, a.card_preview_generation, a.watch_generation,
                       a.sync_generation, a.export_generation}) {
    EXPECT_EQ(g, 0u);
  }
  for (Generation g : a.corpus_search_generations) EXPECT_EQ(g, 0u);

  // Every shared flag is its own and starts unset.
  std::set<const std::atomic<bool>*> flags;
  for (std::size_t i = 0; i < 5; ++i) {
    const SharedFlag& f = a.void_flags.current(i);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->load());
    flags.insert(f.get());
  }
  ASSERT_TRUE(a.storage_cancel);
  EXPECT_FALSE(a.storage_cancel->load());
  flags.insert(a.storage_cancel.get());
  EXPECT_EQ(flags.size(), 6u);

  // With no stored preferences every layout value takes its default.
  EXPECT_FLOAT_EQ(a.sidebar_width, 248);
  EXPECT_FLOAT_EQ(a.chat_side_width, 248);
  EXPECT_FALSE(a.sidebar_collapsed);
  EXPECT_FALSE(a.chat_side_collapsed);
  EXPECT_TRUE(a.show_rule_lines);
  EXPECT_EQ(a.book_template, "essay");
  EXPECT_EQ(a.export_template, "essay");
  EXPECT_EQ(a.theme, ThemeKind::paper);
  EXPECT_FLOAT_EQ(a.prose.font_size, 17);
  EXPECT_FLOAT_EQ(a.prose.line_height, 1.7f);
  EXPECT_FLOAT_EQ(a.prose.max_width, 660);
  EXPECT_EQ(a.window_handle.data(), w.window.get());
}

TEST(AppState, LayoutPreferencesAreReadWithTheirFallbacks) {
  QtEnv env;
  struct Case {
    std::string value;
    float width;
  };
  const Case widths[] = {{"150", 200}, {"999", 480}, {"300", 300}, {"abc", 248}, {"inf", 248},
                         {"nan", 248}, {"-inf", 248}, {"", 248},   {" 300", 248}, {"300px", 248},
                         {"200.5", 200.5f}};
  for (const Case& c : widths) {
    AppOnWindow w(P{{"sidebar_width", c.value}, {"chat_side_width", c.value}});
    EXPECT_FLOAT_EQ(w.app->sidebar_width, c.width) << c.value;
    EXPECT_FLOAT_EQ(w.app->chat_side_width, c.width) << c.value;
  }

  struct Flag {
    std::optional<std::string> value;
    bool collapsed;
    bool rule_lines;
  };
  const Flag flags[] = {
      {"1", true, true},     {" 1", false, true},  {"true", false, true}, {"yes", false, true},
      {"0", false, false},   {"", false, true},    {"   ", false, true},  {"no", false, true},
      {"00", false, true},   {std::nullopt, false, true},
  };
  for (const Flag& f : flags) {
    tsm_desktop_test::Prefs prefs;
    if (f.value) {
      prefs = {{"sidebar_collapsed", *f.value}, {"chat_side_collapsed", *f.value}, {"show_rule_lines", *f.value}};
    }
    AppOnWindow w(prefs);
    std::string label = f.value.value_or("<absent>");
    EXPECT_EQ(w.app->sidebar_collapsed, f.collapsed) << label;
    EXPECT_EQ(w.app->chat_side_collapsed, f.collapsed) << label;
    EXPECT_EQ(w.app->show_rule_lines, f.rule_lines) << label;
  }

  const std::pair<std::string, std::string> templates[] = {
      {"   ", "essay"}, {"", "essay"}, {"book", "book"}, {" book ", " book "}};
  for (const auto& [stored, want] : templates) {
    AppOnWindow w(P{{"pdf_template", stored}});
    EXPECT_EQ(w.app->book_template, want) << "[" << stored << "]";
    EXPECT_EQ(w.app->export_template, want) << "[" << stored << "]";
  }

  AppOnWindow prose(P{{"prose_font_size", "20.5"}, {"prose_line_height", "9"}, {"prose_max_width", "x"},
                     {"theme", "night"}});
  EXPECT_FLOAT_EQ(prose.app->prose.font_size, 21);
  EXPECT_FLOAT_EQ(prose.app->prose.line_height, 2.0f);
  EXPECT_FLOAT_EQ(prose.app->prose.max_width, 660);
  EXPECT_EQ(prose.app->theme, ThemeKind::night);
  AppOnWindow theme(P{{"theme", "Night"}});
  EXPECT_EQ(theme.app->theme, ThemeKind::paper);
}

TEST(AppState, RenderRequestsInOneTurnAreCoalesced) {
  QtEnv env;
  AppOnWindow w;
  QSignalSpy passes(w.app.get(), &App::render_requested);
  w.app->notify();
  w.app->notify();
  w.app->notify();
  EXPECT_EQ(passes.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(passes.count(), 1);
  w.app->notify();
  QCoreApplication::processEvents();
  EXPECT_EQ(passes.count(), 2);
}

TEST(AppState, BackgroundResultsArriveOnTheUiThreadAndAreDroppedWithApp) {
  QtEnv env;
  AppOnWindow w;
  std::thread::id ui = std::this_thread::get_id();
  std::optional<int> got;
  std::thread::id ran_on;
  w.app->run_in_background([] { return 41; }, [&](App&, int v) {
    got = v + 1;
    ran_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000));
  EXPECT_EQ(*got, 42);
  EXPECT_TRUE(ran_on == ui);

  bool delivered = false;
  std::atomic<bool> release{false};
  w.app->run_in_background(
      [&] {
        while (!release.load()) std::this_thread::yield();
        return 1;
      },
      [&](App&, int) { delivered = true; });
  w.app.reset();
  release = true;
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace tessomar_desktop
