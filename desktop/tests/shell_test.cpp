// The root frame, the navigation rail and the sign-in gate on an offscreen window.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPixmapCache>
#include <QHelpEvent>
#include <QPushButton>
#include <QRawFont>
#include <QToolTip>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <map>
#include <ranges>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/rooms/rooms.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/ai/ai.h"
#include "desktop/components/page.h"
#include "desktop/components/tooltip.h"
#include "desktop/export/exports.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/library/library.h"
#include "desktop/main/main_window.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/layout.h"
#include "desktop/studio/overlays.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "desktop/cloud/cloud.h"

namespace tessomar_desktop {
namespace {

using tsm_desktop_test::QtEnv;
using tsm_desktop_test::prefs_from;

TEST(PageWidth, FollowsTheSpaceBesideRailSidebarAndPanel) {
  struct Case {
    studio::PageWidthInput in;
    std::uint32_t px;
  };
  // The column is the viewport less the rail's 76, the sidebar and a docked panel, capped at 660
  // and then scaled. With a reference card 1000 − 76 − 200 − 260 = 464. In focus mode 700 stays
  // above the cap, where 700 − 76 = 624 would not, so the rail is ignored too. For the rounding,
  // 397 − 76 = 321, half of that is 160.5, which becomes 161.
  const Case cases[] = {
      // 1240 − 76 − 248 = 916: clamped to 660.
      {{.viewport_width = 1240, .sidebar_width = 248}, 660},
      {{.viewport_width = 1240, .sidebar_width = 248, .scale_factor = 2}, 1320},
      // The statistics panel takes 330 only when 760 stay beside it; otherwise it floats.
      {{.viewport_width = 1413, .sidebar_width = 248, .stats_open = true}, 660},
      {{.viewport_width = 1414, .sidebar_width = 248, .stats_open = true}, 660},
      {{.viewport_width = 1100, .sidebar_width = 200, .stats_open = true}, 660},
      {{.viewport_width = 900, .sidebar_width = 200, .stats_open = true}, 624},
      // A reference card takes 260..330, the AI panel 280..330.
      {{.viewport_width = 1000, .sidebar_width = 200, .reference_shown = true}, 464},
      {{.viewport_width = 1000, .sidebar_width = 200, .ai_panel_open = true}, 444},
      // 900 − 76 − 200 − 280 would leave the column 344: the assistant floats.
      {{.viewport_width = 900, .sidebar_width = 200, .ai_panel_open = true}, 624},
      {{.viewport_width = 1400, .sidebar_width = 200, .ai_panel_open = true}, 660},
      // A collapsed sidebar takes nothing.
      {{.viewport_width = 800, .sidebar_collapsed = true, .sidebar_width = 480}, 660},
      // The widest sidebar gives way in the smallest window: 720 − 76 leaves the column its 360.
      {{.viewport_width = 720, .sidebar_width = 480}, 360},
      {{.viewport_width = 720, .sidebar_width = 480, .scale_factor = 1.5}, 540},
      // So does an assistant that would leave the column less: it floats and takes nothing.
      {{.viewport_width = 720, .sidebar_width = 248, .ai_panel_open = true}, 396},
      // Focus mode ignores sidebar and panels.
      {{.viewport_width = 700, .focus_mode = true, .sidebar_width = 480, .ai_panel_open = true, .scale_factor = 2}, 1320},
      // Halves round away from zero; the result is at least 1 and saturates.
      {{.viewport_width = 397, .sidebar_width = 0, .scale_factor = 0.5}, 161},
      {{.viewport_width = 1240, .sidebar_width = 248, .scale_factor = 0}, 1},
      {{.viewport_width = 1240, .sidebar_width = 248, .scale_factor = 1e12}, 4294967295u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_width_px(c.in), c.px) << "W=" << c.in.viewport_width << " S=" << c.in.sidebar_width
                                         << " scale=" << c.in.scale_factor;
  }
}

// A real window on a temporary data root. Tests write the state directly and call pass() to have
// it drawn. The members are built in order: the environment before the window, and the window
// before the references into it.
struct Shell {
  QtEnv env;
  MainWindow window{QString("t"), prefs_from({})};
  App& app = window.app();
  RootView& root = window.root();

  explicit Shell(bool signed_in = true) {
    // Set before the window is shown, so its first drawing is already on the right side of the
    // sign-in gate.
    tsm_desktop_test::state_of(app.account()).signed_in = signed_in;
    window.show();
    window.activateWindow();
    // Qt reports a focused widget only while the window is active, so the focus tests depend on
    // this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    pass();
  }
  // Draws the state first and then lets Qt deliver the events this caused, such as layout, showing
  // and focus changes. Widgets still show the previous state until this has run.
  void pass() {
    root.pass(app);
    QApplication::processEvents();
  }
  // Gives null when no child has this name or when it is not a W, so a test that is unsure checks
  // the result first.
  template <class W = QWidget>
  W* find(const char* id) {
    return window.findChild<W*>(id);
  }
};

// Each pass hands the window's width to the previews, less what the panel open beside the text
// takes, and drops from the image cache the page images no preview shows any more.
TEST(PageWidth, EachPassMeasuresTheWindowForThePreviews) {
  Shell s;
  s.window.resize(1000, 800);
  tsm_desktop_test::state_of(s.app.shell()).look.sidebar_width = 200;
  s.pass();
  // The widths below are worked out for exactly 1000, so a window that refused the size must stop
  // the test here.
  ASSERT_EQ(s.root.width(), 1000);
  const struct {
    const char* panel;
    std::function<void(App&)> open;
    // The space is 1000 − 76 − 200 = 724, capped at 660. The assistant takes 280 of it and leaves
    // 444, and the reference card takes 260 and leaves 464.
    std::uint32_t px;
  } cases[] = {
      {"none", [](App&) {}, 660},
      {"assistant", [](App& a) { tsm_desktop_test::state_of(a.ai()).panel_open = true; }, 444},
      {"reference card", [](App& a) { tsm_desktop_test::state_of(a.studio()).ref_card_id = "c"; }, 464},
  };
  for (const auto& c : cases) {
    c.open(s.app);
    s.pass();
    EXPECT_EQ(s.app.exports().preview().page_width, c.px) << c.panel;
    // Both panels are closed again after each case, so no width includes the panel of the case
    // before.
    tsm_desktop_test::state_of(s.app.ai()).panel_open = false;
    tsm_desktop_test::state_of(s.app.studio()).ref_card_id.reset();
  }

  ASSERT_TRUE(QPixmapCache::insert("/tmp/page-1.png", QPixmap(4, 4)));
  // The list names images to drop. One pass removes them from Qt's pixmap cache and empties the
  // list, so no image is dropped twice.
  tsm_desktop_test::state_of(s.app.exports()).preview.stale_page_images = {"/tmp/page-1.png"};
  s.pass();
  QPixmap left;
  EXPECT_FALSE(QPixmapCache::find("/tmp/page-1.png", &left));
  EXPECT_TRUE(s.app.exports().preview().stale_page_images.empty());
}

TEST(RootFrame, FocusReturnsToItsElementWhenTheOverlaysClose) {
  Shell s;
  QWidget* studio = s.find("nav-studio");
  QWidget* chat = s.find("nav-corpus");
  studio->setFocus();
  s.pass();
  ASSERT_EQ(QApplication::focusWidget(), studio);

  // The overlay is opened by writing the state, so it is the pass that notices it and remembers
  // who had the focus.
  tsm_desktop_test::state_of(s.app.shell()).menus.open = SortMenu{};
  s.pass();
  EXPECT_EQ(s.app.shell().state().focus_before_overlay.data(), studio);
  // A second overlay over the first does not overwrite the remembered element.
  chat->setFocus();
  tsm_desktop_test::state_of(s.app.rooms()).share_target = "/x";
  s.pass();
  EXPECT_EQ(s.app.shell().state().focus_before_overlay.data(), studio);

  // Both overlays are closed before the next pass. The focus goes back to the rail item that had
  // it before the first one, not to the one focused in between, and the memory is cleared.
  tsm_desktop_test::state_of(s.app.shell()).menus.open.reset();
  tsm_desktop_test::state_of(s.app.rooms()).share_target.reset();
  s.pass();
  EXPECT_EQ(QApplication::focusWidget(), studio);
  EXPECT_FALSE(s.app.shell().state().focus_before_overlay);

  // The card menu's own memory is handed back on the first pass after it closed.
  tsm_desktop_test::state_of(s.app.shell()).menus.focus_before_menu = chat;
  s.pass();
  EXPECT_EQ(QApplication::focusWidget(), chat);
  EXPECT_FALSE(s.app.shell().menus().focus_before_menu);

  // An operation that focuses a new input takes over: nothing is handed back.
  tsm_desktop_test::state_of(s.app.rooms()).share_target = "/x";
  s.pass();
  // Gives up the remembered element, which is the chat item here. Without this call, closing the
  // overlay would pull the focus from the studio item back to chat.
  s.app.shell().take_focus();
  studio->setFocus();
  tsm_desktop_test::state_of(s.app.rooms()).share_target.reset();
  s.pass();
  EXPECT_EQ(QApplication::focusWidget(), studio);
}

TEST(RootFrame, RootTakesTheFocusWhenNothingHasIt) {
  Shell s;
  // An input that had the focus goes away: nothing in the window has it.
  auto* input = new QLabel(&s.root);
  input->setFocusPolicy(Qt::StrongFocus);
  input->show();
  input->setFocus();
  delete input;
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  s.pass();
  EXPECT_EQ(QApplication::focusWidget(), &s.root);
}

TEST(RootFrame, SurfacesStackByTheirBandThenAsAdded) {
  Shell s;
  // Stand-in surfaces added out of order: a band above another stacks above it whenever it was
  // added, two of one band in the order they came; the toast bar has its own band.
  std::map<std::string_view, QWidget*> made;
  bool on_settings_too = false;
  const auto stand_in = [&](std::string_view name, SurfaceBand band, std::function<bool(const App&)> shown) {
    s.app.surfaces().add({.name = name,
                          .band = band,
                          .shown = std::move(shown),
                          .make = [&made, name](QWidget* root, App&) -> QWidget* { return made[name] = new QWidget(root); },
                          .render = [](QWidget&, const App&, const Palette&) {}});
  };
  const auto always = [](const App&) { return true; };
  stand_in("job", SurfaceBand::job, always);
  stand_in("menu", SurfaceBand::menu, always);
  stand_in("page", SurfaceBand::page, always);
  stand_in("later page", SurfaceBand::page, [&on_settings_too](const App&) { return on_settings_too; });
  // The timer does nothing, so the toast can't run out while the stacking is compared.
  s.app.set_toast_timer([](int, std::function<void()>) {});
  s.app.flash("hello");
  s.pass();
  QWidget* toast = s.find("toast-bar");
  // Qt keeps child widgets in stacking order, lowest first, so walking the children reads the
  // stack from bottom to top. Other children of the root are skipped, and so are hidden ones.
  const auto stacked = [&] {
    std::vector<QWidget*> order;
    for (QObject* child : s.root.children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w != nullptr && w->isVisibleTo(&s.root) && (w == toast || std::ranges::count(made | std::views::values, w) > 0)) {
        order.push_back(w);
      }
    }
    return order;
  };
  // Uses count because indexing the map would add the missing name.
  EXPECT_EQ(made.count("later page"), 0u) << "made before its first show";
  EXPECT_EQ(stacked(), (std::vector<QWidget*>{made["page"], toast, made["menu"], made["job"]}));
  EXPECT_EQ(made["job"]->geometry(), s.root.rect());

  // This surface was added last but belongs to the page band, so it must slide in above the first
  // page and below the toast, menu and job.
  on_settings_too = true;
  s.pass();
  EXPECT_EQ(stacked(), (std::vector<QWidget*>{made["page"], made["later page"], toast, made["menu"], made["job"]}));
}

// The window-level dialogs that need a screen or a signed-in author show only there, whatever
// their feature's state says.
TEST(RootFrame, DialogsShowOnlyWhereTheyBelong) {
  Shell s;
  const auto surface = [&s](std::string_view name) -> const Surface& {
    const auto& all = s.app.surfaces().stacked();
    const auto found = std::ranges::find(all, name, &Surface::name);
    EXPECT_NE(found, all.end()) << name;
    return *found;
  };
  // All four dialogs are set as open from the start, so only the sign-in and the screen decide
  // what shows in the cases below.
  tsm_desktop_test::state_of(s.app.rooms()).join.emplace();
  tsm_desktop_test::state_of(s.app.cloud()).sync_guide = SyncGuide::intro;
  tsm_desktop_test::state_of(s.app.library()).new_project_open = true;
  tsm_desktop_test::state_of(s.app.cloud()).stop_dialog_open = true;
  struct Case {
    std::string_view name;
    bool signed_in;
    Screen screen;
    bool shown;
  };
  // Joining needs a signed-in author, the backup guide needs the settings screen as well, and the
  // new project dialog shows on the projects screen but not in the studio. Stopping the backup
  // shows even signed out and on another screen.
  const Case cases[] = {
      {"join", false, Screen::home, false},        {"join", true, Screen::home, true},
      {"backup guide", true, Screen::home, false}, {"backup guide", true, Screen::settings, true},
      {"backup guide", false, Screen::settings, false},
      {"new project", true, Screen::projects, true}, {"new project", true, Screen::studio, false},
      {"stop backup", false, Screen::chat, true},
  };
  for (const Case& c : cases) {
    tsm_desktop_test::state_of(s.app.account()).signed_in = c.signed_in;
    tsm_desktop_test::state_of(s.app.shell()).screen = c.screen;
    // Asks the surface's own condition directly, so no pass is needed between the cases.
    EXPECT_EQ(surface(c.name).shown(s.app), c.shown) << c.name << " signed in " << c.signed_in;
  }
}

TEST(NavRail, ItemsNavigateByClickAndKeysAndLeaveTabOrderWhileCovered) {
  Shell s;
  QWidget* studio = s.find("nav-studio");
  QTest::mouseClick(studio, Qt::LeftButton);
  EXPECT_EQ(s.app.shell().state().screen, Screen::studio);
  QWidget* chat = s.find("nav-corpus");
  chat->setFocus();
  QTest::keyClick(chat, Qt::Key_Return);
  EXPECT_EQ(s.app.shell().state().screen, Screen::chat);
  s.find("nav-settings")->setFocus();
  // Space works with Shift held as well, so the keys are not limited to presses without a
  // modifier.
  QTest::keyClick(s.find("nav-settings"), Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(s.app.shell().state().screen, Screen::settings);
  s.pass();

  for (const char* id : {"nav-home", "nav-projects", "nav-studio", "nav-corpus", "nav-settings", "nav-account"}) {
    EXPECT_EQ(s.find(id)->focusPolicy(), Qt::TabFocus) << id;
  }
  // An open menu takes the rail out of the Tab order but leaves it clickable, unlike the dialog
  // further down. The focus policy changes at the next pass, not when the state does.
  tsm_desktop_test::state_of(s.app.shell()).menus.open = CardMenu{};
  s.pass();
  for (const char* id : {"nav-home", "nav-projects", "nav-studio", "nav-corpus", "nav-settings", "nav-account"}) {
    EXPECT_EQ(s.find(id)->focusPolicy(), Qt::NoFocus) << id;
  }
  // Still clickable while covered.
  QTest::mouseClick(s.find("nav-home"), Qt::LeftButton);
  EXPECT_EQ(s.app.shell().state().screen, Screen::home);
  tsm_desktop_test::state_of(s.app.shell()).menus.open.reset();
  s.pass();
  EXPECT_EQ(s.find("nav-home")->focusPolicy(), Qt::TabFocus);

  // Under a dialog the rail takes no click at all, and takes them again once it is gone.
  tsm_desktop_test::state_of(s.app.library()).new_project_open = true;
  s.pass();
  QTest::mouseClick(s.find("nav-settings"), Qt::LeftButton);
  QTest::mouseClick(s.find("nav-account"), Qt::LeftButton);
  // The last screen reached was home, so this shows that neither of the two clicks got through.
  EXPECT_EQ(s.app.shell().state().screen, Screen::home);
  tsm_desktop_test::state_of(s.app.library()).new_project_open = false;
  s.pass();
  QTest::mouseClick(s.find("nav-settings"), Qt::LeftButton);
  EXPECT_EQ(s.app.shell().state().screen, Screen::settings);
}

// Restores the interface language a test changed.
struct LangScope {
  // The language is one flag for the whole process. Tests declare this scope before their window,
  // so the old value comes back after the window is gone.
  bool saved = i18n::EN.load();
  ~LangScope() { i18n::EN = saved; }
};

TEST(NavRail, EveryPageHeadingStartsAtOneX) {
  LangScope lang;
  Shell s;
  const std::pair<Screen, const char*> pages[] = {{Screen::home, "home"},   {Screen::projects, "projects"},
                                                  {Screen::trash, "trash"}, {Screen::settings, "settings"},
                                                  {Screen::account, "account"}};
  for (bool en : {false, true}) {
    i18n::EN = en;
    // Starts afresh for each language: the headings must line up with each other within one
    // language, not across the two.
    std::optional<int> x;
    for (const auto& [screen, id] : pages) {
      s.app.shell().show(screen);
      // The page as it settles: the settings page's body shown, the layouts it asks for run, and
      // the scroll bar of a page taller than the window shown.
      for (int turn = 0; turn < 3; ++turn) s.pass();
      if (screen == Screen::settings) {
        ASSERT_TRUE(s.find("settings-category-body")->isVisible());
        // Makes sure the settings page really is the tall case. Its visible scroll bar takes width
        // from the page, and the heading must not move for it.
        EXPECT_TRUE(s.find<QScrollArea>(id)->verticalScrollBar()->isVisible()) << en;
      }
      auto* header = s.find(id)->findChild<ui::PageHeader*>();
      ASSERT_NE(header, nullptr) << id;
      // Measured in window coordinates, so it does not matter how deeply a page nests its heading.
      const int at = header->title_label()->mapTo(&s.window, QPoint(0, 0)).x();
      if (!x) x = at;
      EXPECT_EQ(at, *x) << id << " " << en;
    }
  }
}

// The rail items accept focus from Tab but not from a click, which keeps the border for keyboard
// use. The clicks still navigate, so the last one leaves the account screen open.
TEST(NavRail, AMouseClickLeavesNoFocusBorderBehind) {
  Shell s;
  for (const char* id : {"nav-projects", "nav-settings", "nav-account"}) {
    QWidget* item = s.find(id);
    QTest::mouseClick(item, Qt::LeftButton);
    s.pass();
    EXPECT_FALSE(item->hasFocus()) << id;
  }
  EXPECT_EQ(s.app.shell().state().screen, Screen::account);
}

TEST(NavRail, TabVisitsTheItemsAndTheAvatarAndNothingUnseen) {
  Shell s;
  QWidget* first = s.find("nav-home");
  first->setFocus(Qt::TabFocusReason);
  s.pass();
  std::vector<QString> visited;
  // Seven stops: the six rail items and then the first control of the page. The focused element is
  // recorded before Tab moves on, so the starting item is part of the list.
  for (int i = 0; i < 7; ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->isVisible()) << focused->objectName().toStdString();
    visited.push_back(focused->objectName());
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  // After the rail the home page's first control: the join button of the empty library.
  const std::vector<QString> expected = {"nav-home",     "nav-projects", "nav-studio", "nav-corpus",
                                         "nav-settings", "nav-account",  "home-act-join-collab"};
  EXPECT_EQ(visited, expected);
}

TEST(NavRail, AvatarShowsTheAccountAndOpensTheAccountPage) {
  Shell s;
  auto* avatar = s.find<QLabel>("nav-account");
  // Signed in but with no status loaded yet, the avatar falls back to a dot and the tooltip to the
  // name of the screen.
  EXPECT_EQ(avatar->text(), QString("·"));
  EXPECT_EQ(ui::tooltip_text_of(avatar), QString::fromUtf8(i18n::tr("screen.account").data()));

  tsm_desktop_test::state_of(s.app.account()).status = AccountStatus{"amy@example.org", "amy"};
  s.pass();
  // The avatar takes the first letter of the name as a capital, so "amy" gives "A".
  EXPECT_EQ(avatar->text(), QString("A"));
  EXPECT_EQ(ui::tooltip_text_of(avatar), QString("amy · amy@example.org"));

  // The account page asks for the status afresh.
  const Generation asked = s.app.account().state().auth_generation;
  QTest::mouseClick(avatar, Qt::LeftButton);
  EXPECT_EQ(s.app.shell().state().screen, Screen::account);
  EXPECT_EQ(s.app.account().state().auth_generation, asked + 1);
  s.pass();
  auto* pages = s.find<QStackedWidget>("content");
  EXPECT_EQ(pages->currentWidget()->objectName(), QString("account"));
}

TEST(NavRail, FocusModeHidesTheRail) {
  Shell s;
  // Focus mode takes away the rail while the page beside it stays visible.
  tsm_desktop_test::state_of(s.app.frame()).focus_mode = true;
  s.pass();
  EXPECT_FALSE(s.find("nav-rail")->isVisible());
  EXPECT_TRUE(s.find("content")->isVisible());
}

// While the storage moves, navigate changes nothing but the toast. Afterwards it changes the
// screen and also closes the open menu and the overlay, so neither is left over the new page.
TEST(NavRail, NavigateIsRefusedWhileTheLibraryMoves) {
  Shell s;
  tsm_desktop_test::state_of(s.app.library()).lifecycle.storage_migrating = true;
  s.app.shell().navigate(Screen::chat);
  EXPECT_EQ(s.app.shell().state().screen, Screen::home);
  EXPECT_EQ(s.app.toast().text, std::string(i18n::tr("toast.migrating_project")));
  tsm_desktop_test::state_of(s.app.library()).lifecycle.storage_migrating = false;
  tsm_desktop_test::state_of(s.app.shell()).menus.open = SortMenu{};
  tsm_desktop_test::state_of(s.app.frame()).overlay = studio::kOutline;
  s.app.shell().navigate(Screen::chat);
  EXPECT_EQ(s.app.shell().state().screen, Screen::chat);
  EXPECT_FALSE(s.app.shell().menus().open);
  EXPECT_EQ(s.app.frame().state().overlay, OverlayId{});
}

// The stand-in companion answers `auth status`; a script makes it answer signed out.
class Gate : public ::testing::Test {
 protected:
  QtEnv env;
  tsm_test::EnvScope script{{"TESSOMAR_STANDIN_SCRIPT", (env.tmp / "script.json").string()}};
  void answer(const nlohmann::json& entries) { tsm_test::write_file(env.tmp / "script.json", entries.dump()); }
};

TEST_F(Gate, SignedOutWindowShowsOnlyTheSignInPageAndTheToastBar) {
  answer(nlohmann::json::array());
  MainWindow window(QString("t"), prefs_from({}));
  App& app = window.app();
  window.show();
  EXPECT_TRUE(window.findChild<QWidget*>("login-page")->isVisible());
  EXPECT_FALSE(window.findChild<QWidget*>("shell")->isVisible());

  // The stand-in says signed in: the gate lifts.
  app.account().refresh();
  // The status comes from a separate process, so the state is waited for first and the drawing
  // after it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.account().state().signed_in; }, 20000));
  ASSERT_TRUE(app.account().state().status.has_value());
  // The window draws the new state at its next pass.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<QWidget*>("shell")->isVisible(); }, 20000));
  EXPECT_FALSE(window.findChild<QWidget*>("login-page")->isVisible());

  // Later it says signed out: only the sign-in page and the toast bar are drawn.
  answer(nlohmann::json::array({{{"match", {"--json", "auth", "status"}}, {"stdout", {R"({"logged_in":false})"}}}}));
  app.account().refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.account().state().signed_in; }, 20000));
  app.flash("note");
  // Lists the visible children of the root in stacking order, so the comparison also checks that
  // the toast bar lies above the sign-in page.
  const auto shown = [&] {
    std::vector<QString> names;
    for (QObject* child : window.root().children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w != nullptr && w->isVisible()) names.push_back(w->objectName());
    }
    return names;
  };
  // The result of the wait is dropped on purpose: the comparison after it decides, and prints both
  // lists when they differ.
  const std::vector<QString> only_these{"login-page", "toast-bar"};
  (void)QTest::qWaitFor([&] { return shown() == only_these; }, 20000);
  EXPECT_EQ(shown(), only_these);
  // Signing out drops the old account's status too, so the name and address do not outlive it.
  EXPECT_FALSE(app.account().state().status.has_value());
  auto* start = window.findChild<QLabel*>("login-start");
  EXPECT_EQ(start->text(), QString::fromUtf8(i18n::tr("login.gate.start").data()));
}

TEST(SignInPage, TheFootnoteWrapsEvenlyInsideTheCardInBothLanguages) {
  LangScope lang;
  Shell s(false);
  for (bool en : {false, true}) {
    i18n::EN = en;
    s.pass();
    auto* note = s.find<QLabel>("login-footnote");
    auto* card = s.find("login-card");
    ASSERT_NE(note, nullptr);
    ASSERT_NE(card, nullptr);
    EXPECT_LE(note->width(), card->width()) << en;
    // As many lines as at the full width, none of them much shorter than the text's width.
    const int width = note->contentsRect().width();
    const QFontMetrics metrics(note->font());
    // Lays the same text out at 420 and at the label's real width. Equal heights mean that the
    // narrower label costs no extra line.
    const QRect full = metrics.boundingRect(QRect(0, 0, 420, 10000), Qt::TextWordWrap, note->text());
    const QRect here = metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, note->text());
    EXPECT_EQ(here.height(), full.height()) << en;
    const int lines = here.height() / metrics.lineSpacing();
    if (lines > 1) {
      // The text must fill the earlier lines and more than half of the last one. With two lines at
      // a width of 300 it has to measure more than 450.
      EXPECT_GT(metrics.horizontalAdvance(note->text()), (lines - 1) * width + width / 2);
    }
  }
}

TEST(PageHeading, IsDrawnFromABoldFaceInBothLanguages) {
  LangScope lang;
  Shell s;
  for (bool en : {false, true}) {
    i18n::EN = en;
    s.pass();
    QLabel* title = s.find("home")->findChild<ui::PageHeader*>()->title_label();
    // Style sheet fonts are applied when a widget is polished, so reading the font earlier could
    // give the default one.
    title->ensurePolished();
    // QRawFont gives the face that was actually found, not the weight that was asked for, so a
    // system without a bold face for the family fails here.
    EXPECT_GE(QRawFont::fromFont(title->font()).weight(), QFont::DemiBold) << en << " " << title->font().family().toStdString();
  }
}

TEST(NavRail, TheAvatarTooltipStaysOnOneLineBesideIt) {
  Shell s;
  tsm_desktop_test::state_of(s.app.account()).status = AccountStatus{"a.rather.long.address@example.org", "Amelia"};
  s.pass();
  QWidget* avatar = s.find("nav-account");
  const QPoint inside(avatar->width() / 2, avatar->height() / 2);
  // The help event is sent by hand, which shows the tooltip without a real pointer resting on the
  // avatar.
  QHelpEvent help(QEvent::ToolTip, inside, avatar->mapToGlobal(inside));
  QApplication::sendEvent(avatar, &help);
  QWidget* tip = nullptr;
  // Qt shows a tooltip in a top-level label of its own with this object name, so it has to be
  // looked for outside the window.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == "qtooltip_label" && w->isVisible()) tip = w;
  }
  ASSERT_NE(tip, nullptr);
  const QRect avatar_area(avatar->mapToGlobal(QPoint(0, 0)), avatar->size());
  EXPECT_FALSE(tip->geometry().intersects(avatar_area));
  // Less than two line spacings in height, margins included, leaves room for a single line.
  EXPECT_LT(tip->height(), 2 * tip->fontMetrics().lineSpacing());
  // The tooltip belongs to the whole application and would otherwise stay up into the next test.
  QToolTip::hideText();
}

TEST(SignInPage, ShowsConnectingAndTheCodeFromAppState) {
  Shell s(false);
  tsm_desktop_test::state_of(s.app.account()).login_running = true;
  s.pass();
  auto* start = s.find<QLabel>("login-start");
  EXPECT_EQ(start->text().toStdString(), std::string(i18n::tr("login.gate.connecting")));
  QTest::mouseClick(start, Qt::LeftButton);  // starts nothing while connecting
  EXPECT_TRUE(s.app.account().state().login_running);

  // The address is far longer than the card, so the label must cut it and end in an ellipsis. The
  // short code is shown in full.
  tsm_desktop_test::state_of(s.app.account()).login_pending =
      LoginPending{"WXYZ-1234", "https://example.org/" + std::string(300, 'a'), "https://example.org/c"};
  s.pass();
  auto* uri = s.find<QLabel>("login-uri");
  EXPECT_TRUE(uri->isVisible());
  EXPECT_TRUE(uri->text().endsWith(QString("…")));
  EXPECT_EQ(s.find<QLabel>("login-code")->text(), QString("WXYZ-1234"));
  // Cancelling clears both the pending code and the running flag, so the next pass brings the
  // start button back.
  QTest::mouseClick(s.find("login-cancel"), Qt::LeftButton);
  EXPECT_FALSE(s.app.account().state().login_pending.has_value());
  EXPECT_FALSE(s.app.account().state().login_running);
  s.pass();
  EXPECT_TRUE(start->isVisible());

  tsm_desktop_test::state_of(s.app.account()).signed_in = true;
  s.pass();
  EXPECT_FALSE(s.find("login-page")->isVisible());
}

// Points the companion runner at `program` for a test's life.
struct CompanionAt {
  // The override holds for the whole process, so the destructor has to clear it or later tests
  // would start this program too.
  explicit CompanionAt(std::filesystem::path program) { jobs::set_companion_override(std::move(program)); }
  ~CompanionAt() { jobs::set_companion_override({}); }
};

TEST(SignInPage, TheStartButtonNamesAMissingCompanionInTheAuthorsLanguage) {
  LangScope lang;
  Shell s(false);
  const std::filesystem::path missing = s.env.tmp / "gone" / "tessomar";
  // Declared after the window, so the override is lifted before the window goes away.
  CompanionAt at(missing);
  auto* problem = s.find<QLabel>("login-companion-problem");
  ASSERT_NE(problem, nullptr);
  EXPECT_FALSE(problem->isVisible());
  for (bool en : {false, true}) {
    i18n::EN = en;
    QTest::mouseClick(s.find("login-start"), Qt::LeftButton);
    // The failed start is reported from background work, so it is finished before the pass that
    // draws its message.
    tsm_desktop_test::finish_background_work();
    s.pass();
    // Built again for each language. In the second round the message is already visible from the
    // first, so only the compared text shows that it changed language.
    const std::string want = i18n::trf("job.companion_missing", {{"path", missing.string()}});
    EXPECT_NE(want.find(missing.string()), std::string::npos);
    EXPECT_FALSE(s.app.account().state().login_running) << en;
    EXPECT_TRUE(problem->isVisible()) << en;
    EXPECT_EQ(problem->text().toStdString(), want);
    // The toast wraps the same message in a sentence of its own, so the path to the missing
    // program appears there as well.
    EXPECT_EQ(s.app.toast().text, i18n::trf("account.login_spawn_failed", {{"e", want}}));
    EXPECT_TRUE(s.find("login-page")->isVisible());
  }
}

}  // namespace
}  // namespace tessomar_desktop
