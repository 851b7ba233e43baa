// The library screens on an offscreen window with the stand-in companion: the library refresh and
// its stale answers, the catalog read and its queue, the projects page's pages, badges and clamp,
// and the home page's hero, totals and quote.

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "common/strict_json.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/cloud/cloud.h"
#include "desktop/library/library.h"
#include "desktop/look/quotes.h"
#include "desktop/main/main_window.h"
#include "desktop/pool/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/keys/keymap.h"
#include "desktop/keys/keys.h"
#include "desktop/session/session.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/fixture.h"
#include "desktop/tests/library_window.h"
#include "desktop/tests/state_access.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/projects_meta.h"
#include "workspace/templates.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using tsm_desktop_test::prefs_from;

struct LibraryScreen : tsm_desktop_test::LibraryWindow {
  LibraryScreen() : LibraryWindow(prefs_from({}), 900) {}
  fs::path make_project(const std::string& title) { return LibraryWindow::make_project(title, "book"); }
  void wait_library() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.library().state().rows_loading; }, 20000));
  }
  int visible_tiles() {
    int n = 0;
    for (QWidget* w : find("project-tiles")->findChildren<QWidget*>()) {
      n += w->objectName().startsWith("project-") && w->isVisibleTo(&window);
    }
    return n;
  }
};

// The window's keys (Escape among them) while it lives.
struct WindowKeys {
  KeyDispatcher dispatcher;
  explicit WindowKeys(App& app) {
    keys::install(dispatcher, [&app] { return &app.keys(); });
    qApp->installEventFilter(&dispatcher);
  }
  ~WindowKeys() { qApp->removeEventFilter(&dispatcher); }
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;
};

ProjectMeta meta(const std::string& root, const std::string& title, std::uint64_t chars = 0) {
  ProjectMeta m;
  m.root = root;
  m.title = title;
  m.stats.chars = chars;
  return m;
}

TEST(LibraryRefresh, InstallsTheListAndKeepsItWhenAnAnswerIsMalformed) {
  LibraryScreen w;
  w.make_project("Alpha");
  w.make_project("Beta");
  w.app.library().refresh();
  EXPECT_TRUE(w.app.library().state().rows_loading);
  w.wait_library();
  ASSERT_EQ(w.app.library().state().rows.size(), 2u);
  EXPECT_FALSE(w.app.library().state().rows_failed);
  EXPECT_EQ(w.app.library().state().roots.size(), 2u);
  EXPECT_EQ(w.app.library().state().open_stats, ProjectStats{});

  // One entry without its figures makes the whole list absent: the rows stay, the library failed.
  w.script(R"([{"match":["--json","projects","ls"],"stdout":[
      "[{\"root\":\"/x\",\"title\":\"X\",\"stats\":{\"chars\":1,\"cards\":1,\"folders\":0}},{\"root\":\"/y\",\"title\":\"Y\"}]"]}])");
  w.app.library().refresh();
  w.wait_library();
  EXPECT_TRUE(w.app.library().state().rows_failed);
  ASSERT_EQ(w.app.library().state().rows.size(), 2u);
  w.app.shell().show(Screen::home);
  w.pass();
  QWidget* home = w.find("home-page");
  EXPECT_EQ(home->findChild<QLabel*>("library-hint")->text(), i18n::tr("home.stale_hint").data());
  EXPECT_TRUE(home->findChild<QWidget*>("library-retry")->isVisible());
}

TEST(LibraryRefresh, TheHomePageShowsOnlyFiguresReadForTheOpenProject) {
  LibraryScreen w;
  const std::filesystem::path root = w.make_project("Alpha");
  // The library read at start-up, before the last project is open again, has no project's figures.
  w.app.library().refresh();
  w.wait_library();
  w.app.shell().show(Screen::home);
  w.app.session().open_project_async(root.string(), AfterOpen::stay());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.app.session().project(); }, 20000));
  // Opening the project read the library again; its answer must be in before the figures are
  // forgotten, or it would bring them back at any moment.
  w.wait_library();
  tsm_desktop_test::state_of(w.app.library()).open_stats_root.reset();
  w.pass();
  EXPECT_FALSE(w.find("hero-stats")->isVisible());
  // The figures of the project that is open show once they are read.
  w.app.library().refresh();
  w.wait_library();
  w.pass();
  EXPECT_TRUE(w.find("hero-stats")->isVisible());
  EXPECT_GT(w.app.library().state().open_stats.cards, 0u);
}

// The open project's figures come from the window's own handle: the companion, which would open
// the whole project again for them, is not asked, and they are the figures it would give.
TEST(LibraryRefresh, TheOpenProjectsFiguresAreTheWindowsOwn) {
  LibraryScreen w;
  const std::filesystem::path root = w.make_project("Alpha");
  w.app.session().open_project_async(root.string(), AfterOpen::stay());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.app.session().project() && !w.app.session().state().opening_path; }, 20000));
  w.wait_library();
  w.standin.log();
  w.app.library().refresh();
  w.wait_library();
  EXPECT_FALSE(w.app.library().state().rows_failed);
  for (const std::vector<std::string>& call : w.calls()) {
    EXPECT_EQ(std::find(call.begin(), call.end(), "stats"), call.end()) << call.back();
  }
  const Fallible<std::string> answer = jobs::capture({"--json", "--project", root.string(), "projects", "stats"}, {});
  ASSERT_TRUE(answer);
  const auto value = tessomar_common::strict_json::parse(*answer);
  ASSERT_TRUE(value);
  const auto companion = tessomar_workspace::projects::read_project_stats(*value);
  ASSERT_TRUE(companion);
  EXPECT_EQ(w.app.library().state().open_stats, *companion);
  EXPECT_GT(companion->cards, 0u);
}

TEST(LibraryRefresh, TheSecondOfTwoRefreshesWins) {
  LibraryScreen w;
  w.make_project("Alpha");
  // The first refresh's list would take long; the second's cancels it and is the one applied.
  w.script(R"([{"match":["--json","projects","ls"],"delay_ms":8000,"stdout":["[]"]}])");
  w.app.library().refresh();
  const SharedFlag first = w.app.library().state().rows_cancel;
  w.script("[]");
  w.app.library().refresh();
  EXPECT_TRUE(first->load());
  EXPECT_TRUE(w.app.library().state().rows_loading);
  w.wait_library();
  EXPECT_EQ(w.app.library().state().rows.size(), 1u);
  EXPECT_FALSE(w.app.library().state().rows_failed);
  // A late answer of a superseded refresh changes nothing.
  w.app.library().apply(w.app.library().state().rows_generation - 1, std::vector<ProjectMeta>{}, {}, ProjectStats{});
  EXPECT_EQ(w.app.library().state().rows.size(), 1u);
  tessomar_desktop::work_pool().waitForDone();
}

TEST(CatalogRead, ReadsTheStandInCatalogAndQueuesOneMoreRead) {
  LibraryScreen w;
  // Without a signed-in account nothing can vouch for a catalog, so none is read.
  w.app.cloud().refresh_catalog(false);
  EXPECT_FALSE(w.app.library().state().browser.refreshing);
  w.app.account().refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.app.account().state().status.has_value(); }, 20000));

  w.app.cloud().refresh_catalog(false);
  w.app.cloud().refresh_catalog(false);
  w.app.cloud().refresh_catalog(true);
  EXPECT_EQ(w.app.library().state().browser.queued_refresh, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.app.library().state().browser.refreshing; }, 20000));
  EXPECT_EQ(w.app.library().state().browser.catalog_generation, 2u);
  ASSERT_TRUE(w.app.library().state().browser.catalog.has_value());
  EXPECT_EQ(w.app.library().state().browser.catalog->availability, library::Availability::missing);
  EXPECT_FALSE(w.app.library().state().browser.catalog_failed);

  // A catalog of another account is one failure; the catalog held stays.
  w.script(R"([{"match":["--json","sync","catalog"],"stdout":[
      "{\"version\":1,\"account\":\"someone@else\",\"availability\":\"missing\",\"books\":[]}"]}])");
  w.app.cloud().refresh_catalog(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.app.library().state().browser.refreshing; }, 20000));
  EXPECT_EQ(w.app.library().state().browser.catalog_error, i18n::Phrase::of("catalog.bad_response"));
  EXPECT_TRUE(w.app.library().state().browser.catalog.has_value());
  EXPECT_FALSE(w.app.library().state().browser.catalog_failed);

  // The companion's refusals keep their codes: a known one is worded by the window, and a catalog
  // this computer's key cannot open offers the backup's rebuild without starting it (the rebuild
  // would replace what may be the only copy).
  const struct {
    const char* code;
    std::string shown;
    bool failed;
    bool rebuild_offered;
  } refusals[] = {
      {"sync.cas_busy", std::string(i18n::tr("sync.err_cas_busy")), false, false},
      {"sync.somewhere_else", "the companion's words", false, false},
      {"sync.needs_rebuild", std::string(i18n::tr("catalog.needs_rebuild")), true, true},
      // A catalog the sync client is still writing is waited for: no rebuild is offered, and the
      // offer of the read before is taken back.
      {"sync.catalog_syncing", std::string(i18n::tr("sync.err_catalog_syncing")), true, false},
  };
  for (const auto& refusal : refusals) {
    w.script(std::string(R"([{"match":["--json","sync","rebuild"],"exit":1,"stdout":[]},)") +
             R"({"match":["--json","sync","catalog"],"exit":1,"stdout":["{\"error\":{\"code\":\")" + refusal.code +
             R"(\",\"message\":\"the companion's words\"}}"]}])");
    w.app.cloud().refresh_catalog(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.app.library().state().browser.refreshing; }, 20000));
    ASSERT_TRUE(w.app.library().state().browser.catalog_error) << refusal.code;
    EXPECT_EQ(w.app.library().state().browser.catalog_error->text(), refusal.shown) << refusal.code;
    EXPECT_EQ(w.app.library().state().browser.catalog_failed, refusal.failed) << refusal.code;
    EXPECT_TRUE(w.app.library().state().browser.catalog.has_value()) << refusal.code;
    EXPECT_FALSE(w.app.cloud().state().sync_busy) << refusal.code;
    const std::optional<SyncFailure>& offered = w.app.cloud().state().backup_error;
    EXPECT_EQ(offered && offered->needs_rebuild, refusal.rebuild_offered) << refusal.code;
  }
}

TEST(ProjectsPage, PagesOfTwelveAndARefreshKeepsThePageOfTheShownRows) {
  LibraryScreen w;
  for (int i = 0; i < 25; ++i) tsm_desktop_test::state_of(w.app.library()).rows.push_back(meta("/p/" + std::to_string(i), "P" + std::to_string(i)));
  w.app.shell().show(Screen::projects);
  for (auto [page, tiles] : {std::pair{0, 12}, {1, 12}, {2, 1}}) {
    w.app.library().goto_projects_page(page);
    w.pass();
    EXPECT_EQ(w.visible_tiles(), tiles) << page;
  }
  w.app.library().goto_projects_page(5);
  EXPECT_EQ(w.app.library().state().projects_page, 2u);
  // No catalog read yet: no badges and no cloud entry.
  EXPECT_EQ(w.find("cloud-/p/24"), nullptr);
  EXPECT_FALSE(w.find("catalog-cloud")->isVisibleTo(&w.window));

  // Two cloud-only books make 26 shown rows from 24 projects: the third page still exists, so a
  // refresh to 24 projects leaves the author on it.
  library::Catalog cat;
  cat.account = "a";
  cat.availability = library::Availability::ready;
  cat.books = {{"L1", "Cloud one", library::Membership::on, {}, true, {}},
               {"L2", {}, library::Membership::unknown, {}, false, {}}};
  tsm_desktop_test::state_of(w.app.library()).browser.catalog = cat;
  std::vector<ProjectMeta> fewer(w.app.library().state().rows.begin(), w.app.library().state().rows.begin() + 24);
  w.app.library().apply(w.app.library().state().rows_generation, fewer, {}, ProjectStats{});
  EXPECT_EQ(w.app.library().state().projects_page, 2u);
  w.pass();
  EXPECT_EQ(w.visible_tiles(), 2);
  // In the cloud view every tile has its badge, by its row's state.
  EXPECT_TRUE(w.find("catalog-cloud")->isVisibleTo(&w.window));
  ASSERT_NE(w.find("cloud-L1"), nullptr);
  EXPECT_EQ(w.find("cloud-L1")->property("badge_kind").toInt(), static_cast<int>(library::BadgeKind::download));
  EXPECT_EQ(w.find("cloud-L2")->property("badge_kind").toInt(), static_cast<int>(library::BadgeKind::verify));
  w.app.library().goto_projects_page(0);
  w.pass();
  EXPECT_EQ(w.find("cloud-/p/0")->property("badge_kind").toInt(), static_cast<int>(library::BadgeKind::upload));
  EXPECT_NE(w.find("menu-/p/0"), nullptr);
}

TEST(ProjectsPage, TheNewProjectButtonsOpenTheDialogOnTheProjectsPage) {
  LibraryScreen w;
  w.app.shell().navigate(Screen::projects);
  w.pass();
  QTest::mouseClick(w.find("new-proj-head"), Qt::LeftButton);
  w.pass();
  EXPECT_TRUE(w.app.library().state().new_project_open);
  EXPECT_TRUE(w.find("np-box")->isVisible());
  w.app.library().close_new_project();
  // From the empty home page: the projects page with the dialog over it.
  w.app.shell().navigate(Screen::home);
  tsm_desktop_test::state_of(w.app.library()).rows_loading = false;
  w.pass();
  QTest::mouseClick(w.find("home-act-new-proj"), Qt::LeftButton);
  w.pass();
  EXPECT_EQ(w.app.shell().state().screen, Screen::projects);
  EXPECT_TRUE(w.find("np-box")->isVisible());
  tessomar_desktop::work_pool().waitForDone();
}

// The dialog's title field is drawn at its full height and has the keyboard as soon as the dialog
// opens, its name selected: what the author types replaces it, Escape closes the dialog and Enter
// creates the project under the typed title. The page's search beside it is drawn whole as well.
TEST(ProjectsPage, TheNewProjectTitleIsFullHeightAndTakesTheKeyboardOnOpening) {
  struct Case {
    bool en;
    const char* typed;
  };
  for (const Case& c : {Case{false, "\u96fe\u4e2d\u706f\u5854"}, Case{true, "Field Notes"}}) {
    SCOPED_TRACE(c.en ? "en" : "zh");
    LibraryScreen w;
    WindowKeys keys(w.app);
    i18n::EN = c.en;
    w.app.relabel_for_language();
    w.app.shell().navigate(Screen::projects);
    w.pass();
    TextInput* title = w.app.library().new_project_title_input();
    const auto open = [&] {
      QTest::mouseClick(w.find("new-proj-head"), Qt::LeftButton);
      w.pass();
      ASSERT_TRUE(w.visible("np-box"));
    };
    const auto type = [&](const QString& text) {
      // Chinese arrives from the input method as committed text, English as keys; either goes where
      // the window's keyboard is.
      QWidget* at = w.window.focusWidget();
      ASSERT_NE(at, nullptr);
      if (c.en) {
        QTest::keyClicks(at, text);
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(at, &commit);
      }
    };
    open();
    EXPECT_EQ(tsm_desktop_test::drawn_full_height(title, 32), "");
    EXPECT_EQ(tsm_desktop_test::drawn_full_height(w.app.library().projects_search_input(), 32), "");
    EXPECT_EQ(w.window.focusWidget(), title->editor_widget());
    EXPECT_FALSE(title->text().empty());
    EXPECT_EQ(title->selected_text(), title->text());
    type(QString::fromUtf8(c.typed));
    EXPECT_EQ(title->text(), c.typed);

    QTest::keyClick(w.window.focusWidget(), Qt::Key_Escape);
    w.pass();
    EXPECT_FALSE(w.app.library().state().new_project_open);
    // Opened again, the field has the keyboard again, over the name the opening put back.
    open();
    EXPECT_EQ(w.window.focusWidget(), title->editor_widget());
    type(QString::fromUtf8(c.typed));
    QTest::keyClick(w.window.focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(w.app.library().state().new_project_open) << w.app.toast().text.value_or("");
    ASSERT_TRUE(w.wait_settled([&] { return !w.app.session().state().opening_path && w.app.session().project(); }));
    EXPECT_EQ(w.app.session().project()->title(), c.typed);
  }
}

TEST(HomePage, HeroWithoutAProjectAndTotalsInBothNumberStyles) {
  LibraryScreen w;
  tsm_desktop_test::state_of(w.app.library()).rows = {meta("/a", "A", 12000), meta("/b", "B", 345)};
  w.app.shell().show(Screen::home);
  w.pass();
  EXPECT_EQ(w.find<QLabel>("stat-chars")->text(), "12.3K");
  EXPECT_EQ(w.find<QLabel>("stat-projects")->text(), "2");
  i18n::EN = false;
  w.pass();
  EXPECT_EQ(w.find<QLabel>("stat-chars")->text(), QString::fromUtf8("1.2 万"));
  tsm_desktop_test::state_of(w.app.library()).rows = {meta("/a", "A", 9999)};
  w.pass();
  EXPECT_EQ(w.find<QLabel>("stat-chars")->text(), "9,999");
  EXPECT_NE(w.find("proj-/a"), nullptr);
  // A library with projects has no empty-library actions.
  EXPECT_FALSE(w.find("home-act-new-proj")->isVisibleTo(&w.window));
  i18n::EN = true;
  // The second pass lays the quote out in the font the first gave it.
  w.pass();
  w.pass();
  // The day's quote is whole, on as many lines as it takes.
  auto* quote = w.find<QLabel>("home-quote");
  ASSERT_NE(quote, nullptr);
  EXPECT_EQ(quote->text().toStdString(), std::string(quotes::pick(quotes::kHomeEn).sentence));
  EXPECT_GE(quote->height(), quote->heightForWidth(quote->width()));

  // Opening: the hero says so and a click does nothing; no project: a click shows the projects.
  tsm_desktop_test::state_of(w.app.session()).opening_path = "/somewhere";
  w.pass();
  EXPECT_EQ(w.find<QLabel>("hero-title")->text(), i18n::tr("home.hero_loading").data());
  QTest::mouseClick(w.find("hero"), Qt::LeftButton);
  EXPECT_EQ(w.app.shell().state().screen, Screen::home);
  tsm_desktop_test::state_of(w.app.session()).opening_path.reset();
  tsm_desktop_test::state_of(w.app.session()).safe_mode = true;
  w.pass();
  EXPECT_EQ(w.find<QLabel>("hero-title")->text(), i18n::tr("home.hero_no_project").data());
  EXPECT_TRUE(w.find("hero-hint")->isVisible());
  QTest::mouseClick(w.find("hero"), Qt::LeftButton);
  EXPECT_EQ(w.app.shell().state().screen, Screen::projects);
  tessomar_desktop::work_pool().waitForDone();
}

}  // namespace
}  // namespace tessomar_desktop
