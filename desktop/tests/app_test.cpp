/*
 * Checks the application object on a real window: its starting values, how stored preferences are
 * read, and the order in which drawing and background work reach the UI thread. Most cases build a
 * QtEnv first and then an AppOnWindow, which can take preferences to start from. The timing cases
 * hold a worker back with a flag or a promise, change what it would answer to, let it go, and then
 * run the event loop so that a late answer has its chance to show. Waits on the event loop have a
 * time limit, so a lost answer fails a check instead of hanging.
 */
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/account/account.h"
#include "desktop/ai/ai.h"
#include "desktop/app/app.h"
#include "desktop/export/exports.h"
#include "desktop/frame/overlay_id.h"
#include "desktop/palette/palette.h"
#include "desktop/pool/work_pool.h"
#include "desktop/cards/cards.h"
#include "desktop/chat/chat.h"
#include "desktop/cloud/cloud.h"
#include "desktop/frame/frame.h"
#include "desktop/keys/keys.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/search/search.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/timeline/timeline.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::AppOnWindow;
using tsm_desktop_test::PaintProbe;
using tsm_desktop_test::QtEnv;
using P = tsm_desktop_test::Prefs;

TEST(AppState, FreshAppHasTheStartingValues) {
  QtEnv env;
  AppOnWindow w;
  const App& a = *w.app;
  EXPECT_EQ(a.shell().state().screen, Screen::home);
  EXPECT_EQ(a.frame().state().mode, StudioMode::body);
  EXPECT_EQ(a.frame().state().mode_before_focus, StudioMode::body);
  EXPECT_EQ(a.frame().state().overlay, OverlayId{});
  EXPECT_EQ(a.session().project(), nullptr);
  EXPECT_TRUE(a.session().state().project_path.empty());
  EXPECT_FALSE(tsm_desktop_test::state_of(a.cards()).selected_id.has_value());
  EXPECT_FALSE(a.save().state().editing_id.has_value());
  EXPECT_EQ(a.save().state().save_state, SaveState::clean);
  EXPECT_FALSE(a.shell().menus().open.has_value());
  EXPECT_FALSE(a.shell().menus().switcher_open);
  EXPECT_FALSE(a.toast().text.has_value());
  EXPECT_FALSE(a.toast().undo_offer != nullptr);
  EXPECT_FALSE(a.timeline().state().on.has_value());
  EXPECT_FALSE(a.cloud().state().sync_pane.has_value());
  EXPECT_FALSE(a.settings().state().category.has_value());
  EXPECT_TRUE(a.library().state().rows.empty());
  EXPECT_FALSE(a.library().state().rows_loading);
  EXPECT_EQ(a.library().state().new_project_template, "blank");
  // Scope 1 is the book, going by the steps of next_find_scope, where 2 is the chapter and 0 is
  // all.
  EXPECT_EQ(a.studio().state().find_scope, 1);
  EXPECT_EQ(a.palette().state().jump_tab, 0);
  EXPECT_FLOAT_EQ(a.shell().look().scale_factor, 1.0f);
  EXPECT_FALSE(a.exports().preview().page_width.has_value());
  EXPECT_FALSE(a.account().state().status.has_value());
  EXPECT_FALSE(a.account().state().login_pending.has_value());
  EXPECT_FALSE(a.ai().state().current.has_value());
  for (const auto& slot : a.ai().state().tab_slots) EXPECT_FALSE(slot.has_value());
  EXPECT_TRUE(a.chat().state().turns.empty());
  EXPECT_FALSE(a.cloud().state().shelf.has_value());
  EXPECT_FALSE(a.library().state().lifecycle.init_job.has_value());
  EXPECT_FALSE(a.library().state().lifecycle.import_job.has_value());
  EXPECT_FALSE(a.settings().state().engines.embed_download_job.has_value());
  EXPECT_FALSE(a.quit().waiting);
  for (Generation g : {a.save().state().autosave_generation, a.toast().generation, a.session().state().open_generation,
                       a.library().state().rows_generation, a.exports().preview().book_preview_generation, a.exports().preview().card_preview_generation,
                       a.session().state().watch.generation, a.cloud().state().sync_generation, a.exports().dialog().generation}) {
    EXPECT_EQ(g, 0u);
  }
  for (Generation g : a.search().state().generations) EXPECT_EQ(g, 0u);

  // Every shared flag is its own and starts unset.
  std::set<const std::atomic<bool>*> flags;
  for (std::size_t i = 0; i < 5; ++i) {
    const SharedFlag& f = a.session().state().void_flags.current(i);
    // This has to be an ASSERT, because the next line reads through the pointer and a null flag
    // would crash the run.
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->load());
    flags.insert(f.get());
  }
  ASSERT_TRUE(a.library().state().lifecycle.storage_cancel);
  EXPECT_FALSE(a.library().state().lifecycle.storage_cancel->load());
  flags.insert(a.library().state().lifecycle.storage_cancel.get());
  ASSERT_TRUE(a.library().state().rows_cancel);
  EXPECT_FALSE(a.library().state().rows_cancel->load());
  flags.insert(a.library().state().rows_cancel.get());
  // Five flags from the session and two from the library make 7. The set holds addresses, so two
  // places sharing one flag would bring the count down, and cancelling one piece of work would
  // then cancel another.
  EXPECT_EQ(flags.size(), 7u);

  // With no stored preferences every layout value takes its default.
  EXPECT_FLOAT_EQ(a.shell().look().sidebar_width, 248);
  EXPECT_FLOAT_EQ(a.shell().look().chat_side_width, 248);
  EXPECT_FALSE(a.shell().look().sidebar_collapsed);
  EXPECT_FALSE(a.shell().look().chat_side_collapsed);
  EXPECT_TRUE(a.shell().look().show_rule_lines);
  EXPECT_EQ(a.exports().preview().book_template, "essay");
  EXPECT_EQ(a.exports().dialog().template_name, "essay");
  EXPECT_EQ(a.shell().look().theme, ThemeKind::paper);
  EXPECT_FLOAT_EQ(a.shell().look().prose.font_size, 17);
  EXPECT_FLOAT_EQ(a.shell().look().prose.line_height, 1.7f);
  EXPECT_FLOAT_EQ(a.shell().look().prose.max_width, 660);
  EXPECT_EQ(a.window(), w.window.get());
}

// What a feature asks of those above it is answered by them once the window is built: an
// unanswered request answers false or none, which would quietly open nothing or refuse nothing.
TEST(AppState, EveryRequestOfAFeatureBelowIsAnsweredOnceTheWindowIsBuilt) {
  QtEnv env;
  AppOnWindow w;
  App& a = *w.app;
  const Requests& asked = a.frame().requests();
  // The answered values are read while this table is filled, so it must come after the window is
  // built.
  const struct {
    const char* name;
    bool answered;
  } cases[] = {
      {"open a node", asked.open_node.answered()},
      {"open the reference card", asked.open_ref_card.answered()},
      {"a long action's refusal", asked.long_action_refusal.answered()},
      {"the projects folder moving", asked.projects_folder_moving.answered()},
      {"a backup job on a book", asked.backup_works_on.answered()},
      {"a room session on a book", asked.room_session_on.answered()},
      {"a room sync on a book", asked.room_sync_on.answered()},
      {"the adoption offer", a.session().offer_adoption.answered()},
      {"a handed-over link", a.session().take_link.answered()},
      {"what the studio shows", a.cards().studio_facts.answered()},
      {"the book's scope", a.cards().scope_book_to.answered()},
      {"the styles an export offers", a.exports().offered_styles.answered()},
      {"a folder for the coming export", a.exports().pick_folder_once.answered()},
      {"the studio shown", a.keys().studio_shown.answered()},
      {"a screen change refused", a.shell().refuses_screen_change.answered()},
      {"a failed style's text", a.settings().ai_failure_text.answered()},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.answered) << c.name;
}

TEST(AppState, LayoutPreferencesAreReadWithTheirFallbacks) {
  QtEnv env;
  struct Case {
    std::string value;
    float width;
  };
  // Numbers are held between 200 and 480, so 150 becomes 200 and 999 becomes 480. Text that is not
  // wholly a number gives the default 248, and a leading space or a unit is enough for that.
  // Infinity counts as unreadable and is not clamped, so "inf" gives 248 and not 480.
  const Case widths[] = {{"150", 200}, {"999", 480}, {"300", 300}, {"abc", 248}, {"inf", 248},
                         {"nan", 248}, {"-inf", 248}, {"", 248},   {" 300", 248}, {"300px", 248},
                         {"200.5", 200.5f}};
  for (const Case& c : widths) {
    // Preferences are read while the app is being built, so each value needs a new window. Both
    // widths get the same text because they share the same limits and default.
    AppOnWindow w(P{{"sidebar_width", c.value}, {"chat_side_width", c.value}});
    EXPECT_FLOAT_EQ(w.app->shell().look().sidebar_width, c.width) << c.value;
    EXPECT_FLOAT_EQ(w.app->shell().look().chat_side_width, c.width) << c.value;
  }

  struct Flag {
    std::optional<std::string> value;
    bool collapsed;
    bool rule_lines;
  };
  // Just "1" and "0" are understood, with no trimming. Anything else falls back to the default of
  // the setting itself, which is false for the two collapsed flags and true for the rule lines.
  // That is why "no" still shows the rule lines.
  const Flag flags[] = {
      {"1", true, true},     {" 1", false, true},  {"true", false, true}, {"yes", false, true},
      {"0", false, false},   {"", false, true},    {"   ", false, true},  {"no", false, true},
      {"00", false, true},   {std::nullopt, false, true},
  };
  for (const Flag& f : flags) {
    tsm_desktop_test::Prefs prefs;
    // With no value the preferences stay empty, which tests a missing key apart from a key stored
    // with empty text.
    if (f.value) {
      prefs = {{"sidebar_collapsed", *f.value}, {"chat_side_collapsed", *f.value}, {"show_rule_lines", *f.value}};
    }
    AppOnWindow w(prefs);
    std::string label = f.value.value_or("<absent>");
    EXPECT_EQ(w.app->shell().look().sidebar_collapsed, f.collapsed) << label;
    EXPECT_EQ(w.app->shell().look().chat_side_collapsed, f.collapsed) << label;
    EXPECT_EQ(w.app->shell().look().show_rule_lines, f.rule_lines) << label;
  }

  // Blank text counts as no template and gives "essay", but other text is kept exactly as stored,
  // so " book " keeps its spaces.
  const std::pair<std::string, std::string> templates[] = {
      {"   ", "essay"}, {"", "essay"}, {"book", "book"}, {" book ", " book "}};
  for (const auto& [stored, want] : templates) {
    AppOnWindow w(P{{"pdf_template", stored}});
    EXPECT_EQ(w.app->exports().preview().book_template, want) << "[" << stored << "]";
    EXPECT_EQ(w.app->exports().dialog().template_name, want) << "[" << stored << "]";
  }

  // The font size is rounded to a whole number, 20.5 to 21. A line height of 9 is brought down to
  // the upper limit of 2.0, and a width that is not a number takes the default 660.
  AppOnWindow prose(P{{"prose_font_size", "20.5"}, {"prose_line_height", "9"}, {"prose_max_width", "x"},
                     {"theme", "night"}});
  EXPECT_FLOAT_EQ(prose.app->shell().look().prose.font_size, 21);
  EXPECT_FLOAT_EQ(prose.app->shell().look().prose.line_height, 2.0f);
  EXPECT_FLOAT_EQ(prose.app->shell().look().prose.max_width, 660);
  EXPECT_EQ(prose.app->shell().look().theme, ThemeKind::night);
  // Theme names are matched by case, so "Night" is unknown and gives the paper theme.
  AppOnWindow theme(P{{"theme", "Night"}});
  EXPECT_EQ(theme.app->shell().look().theme, ThemeKind::paper);
}

TEST(AppState, RenderRequestsInOneTurnAreCoalesced) {
  QtEnv env;
  AppOnWindow w;
  QSignalSpy passes(w.app.get(), &App::render_requested);
  w.app->notify();
  w.app->notify();
  w.app->notify();
  // notify only asks for a pass. Nothing is emitted until the event loop runs, and then the three
  // requests become one signal.
  EXPECT_EQ(passes.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(passes.count(), 1);
  // A request made after a pass must start another one. If the pending mark were not cleared by
  // the pass, the count would stay at 1.
  w.app->notify();
  QCoreApplication::processEvents();
  EXPECT_EQ(passes.count(), 2);
}

TEST(AppState, WorkWaitingForTheNextDrawRunsAfterThePassAndItsPaint) {
  QtEnv env;
  AppOnWindow w;
  std::vector<std::string> log;
  auto* probe = new PaintProbe(w.window.get(), log);
  probe->setGeometry(0, 0, 40, 40);
  w.window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
  QCoreApplication::processEvents();
  // Showing the window has already painted the probe, so those entries are cleared before the
  // order is recorded.
  log.clear();
  // update() queues a paint for later instead of painting at once, so "paint" can only follow
  // "pass" in the log.
  QObject::connect(w.app.get(), &App::render_requested, probe, [&] {
    log.push_back("pass");
    probe->update();
  });

  w.app->after_next_draw([&] { log.push_back("first"); });
  w.app->after_next_draw([&] { log.push_back("second"); });
  EXPECT_TRUE(w.app->draw_tasks_waiting());
  EXPECT_TRUE(log.empty());
  // Four entries are expected: the pass, the paint and the two tasks. The wait runs the event
  // loop, and the comparison below then checks their order, with the tasks in the order they were
  // added.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() >= 4; }, 20000));
  EXPECT_EQ(log, (std::vector<std::string>{"pass", "paint", "first", "second"}));
  EXPECT_FALSE(w.app->draw_tasks_waiting());

  // A task still waiting when `App` goes never runs.
  bool ran = false;
  w.app->after_next_draw([&] { ran = true; });
  // The app goes before the event loop runs again, so the waiting task has no turn in between.
  // Running the events afterwards would show a task that had outlived it.
  w.app.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(AppState, BackgroundResultsArriveOnTheUiThreadAndAreDroppedWithApp) {
  QtEnv env;
  AppOnWindow w;
  std::thread::id ui = std::this_thread::get_id();
  std::optional<int> got;
  std::thread::id ran_on;
  // The worker returns 41 and the callback adds 1, so 42 shows that the value passed through both.
  // The callback also notes its thread, to be compared with the thread of the test.
  w.app->run_in_background([] { return 41; }, [&](App&, int v) {
    got = v + 1;
    ran_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 20000));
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
  // The order matters. The worker spins until release is set, so the app is surely gone before
  // there is a result. Waiting for the pool ensures that the result has been made, and running the
  // events would then deliver it if it were not dropped. The wait also keeps release, which the
  // worker holds by reference, alive long enough.
  w.app.reset();
  release = true;
  tessomar_desktop::work_pool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(delivered);
}

TEST(AppState, AWidgetsBackgroundAnswerGoesToTheWidgetAndIsDroppedWithIt) {
  QtEnv env;
  AppOnWindow w;
  // The round with the owner kept is the control: it shows that the answer does arrive, so its
  // absence in the other round comes from the owner being gone.
  for (const bool kept : {true, false}) {
    auto owner = std::make_unique<QObject>();
    QObject* answered_to = nullptr;
    std::atomic<bool> release{false};
    run_on_pool(
        owner.get(),
        [&release] {
          while (!release.load()) std::this_thread::yield();
          return 7;
        },
        [&](QObject& to, int) { answered_to = &to; });
    // The window's own `App` stays: the answer is the widget's alone.
    if (!kept) owner.reset();
    release = true;
    work_pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(answered_to, kept ? owner.get() : nullptr) << kept;
  }
}

TEST(AppState, TheWaitForBackgroundWorkTakesInThreadsOfTheirOwnButNotListeners) {
  QtEnv env;
  AppOnWindow w;
  // A listener lasts as long as its source: waiting for it would hold the test for good.
  std::promise<void> source_ends;
  std::shared_future<void> source = source_ends.get_future().share();
  // The lambda copies the shared future, so the thread does not depend on this function's local
  // variables while it waits.
  start_own_thread([source] { source.wait(); }, Lasts::as_long_as_its_source);
  std::vector<int> got;
  for (int i = 0; i < 8; ++i) {
    w.app->run_in_background([i] { return i; }, [&](App&, int v) { got.push_back(v); }, App::Runs::on_own_thread);
  }
  bool plain = false;
  start_own_thread([&plain] { plain = true; });
  tsm_desktop_test::finish_background_work();
  // Eight results show that the wait covers the delivery of the answers on the event loop as well
  // as the end of the threads.
  EXPECT_EQ(got.size(), 8u);
  EXPECT_TRUE(plain);
  // The listener is still blocked at this point, so it is not counted among the running threads.
  EXPECT_FALSE(own_threads_running());
  // Lets the listener's thread end now that the checks are done.
  source_ends.set_value();
}

TEST(AppState, APaintDoesNotWaitForTheBackgroundWork) {
  QtEnv env;
  QThreadPool& pool = work_pool();
  std::promise<void> gate;
  std::shared_future<void> held = gate.get_future().share();
  // One blocked task for each thread the pool may have leaves none free for a paint that wanted
  // one.
  for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([held] { held.wait(); });
  // Every background thread is busy until the paint is done. A paint that waited for one would
  // hold until the gate opened anyway, a minute on, and be seen to have come after it.
  std::promise<void> painted;
  std::future<void> painted_seen = painted.get_future();
  bool gate_forced = false;
  std::thread opener([&] {
    // A timeout means that the paint had not finished within the minute. The gate is opened either
    // way, so a paint that did wait gets through and the test fails with a message instead of
    // hanging.
    gate_forced = painted_seen.wait_for(std::chrono::minutes(1)) == std::future_status::timeout;
    gate.set_value();
  });
  // A translucent fill as tall as a side panel: the raster engine splits it across Qt's own pool.
  QImage panel(16, 800, QImage::Format_ARGB32_Premultiplied);
  panel.fill(Qt::white);
  {
    QPainter painter(&panel);
    painter.fillRect(panel.rect(), QColor(30, 26, 18, 26));
  }
  // Signalled after the painter's block has closed, since the painter's destructor ends the
  // painting.
  painted.set_value();
  // Joining first makes gate_forced ready to read and ensures that the gate is open, without which
  // waitForDone would never return.
  opener.join();
  pool.waitForDone();
  EXPECT_FALSE(gate_forced) << "the paint waited for the background work";
  // Shows that the fill was really drawn. An alpha of 26 over white takes red from 255 to about
  // 232, so the middle pixel must differ from white.
  EXPECT_NE(panel.pixel(8, 400), QColor(Qt::white).rgb());
}

}  // namespace
}  // namespace tessomar_desktop
