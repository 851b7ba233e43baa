// The project lifecycle on an offscreen window with the stand-in companion: the end of an import
// and its argument list, adoption from the precheck record with its progress and cancel, release,
// the move of the projects folder with a project open, the pickers, and the exclusions between
// these long actions.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/main/main_window.h"
#include "desktop/app/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/tests/library_window.h"
#include "desktop/tests/small_book.h"
#include "desktop/views/lifecycle_dialogs.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/store.h"
#include "workspace/templates.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using jobs::StreamEvent;

struct Lifecycle : ::testing::Test, tsm_desktop_test::LibraryWindow {
  Lifecycle() : LibraryWindow([](std::string_view key) { return tessomar_workspace::pref_get(key); }, 800) {}
  ~Lifecycle() override { tessomar_desktop::work_pool().waitForDone(); }
  // A registered project of the projects folder holding the small book.
  fs::path make_book(const std::string& title) {
    const fs::path made = make_project(title, "blank");
    tsm_test::write_file(made / "甲.md", "甲的正文\n");
    fs::create_directories(made / "卷一");
    tsm_test::write_file(made / "卷一" / "乙.md", "乙的正文\n");
    return made;
  }
  void open_and_wait(const fs::path& root) {
    app.session().open_project_async(root.string(), AfterOpen::studio());
    wait_for([&] { return !app.session().state().opening_path; });
    ASSERT_NE(app.session().project(), nullptr) << app.toast.text.value_or("");
  }
  void wait_for(const std::function<bool()>& done, int ms = 20000) {
    ASSERT_TRUE(QTest::qWaitFor(done, ms));
    pass();
  }
  std::string toast() const { return app.toast.text.value_or(""); }
  fs::path log_calls() {
    const fs::path file = env.tmp / "calls.jsonl";
    standin_env.set("TESSOMAR_STANDIN_LOG", file.string());
    return file;
  }
  std::vector<jobs::Json> calls(const fs::path& log) {
    std::vector<jobs::Json> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(jobs::Json::parse(line));
    return out;
  }
};

// The end of an import, fed the companion's lines as events: one toast, the dialog when records
// explain themselves, and the project reopened.
TEST_F(Lifecycle, TheEndOfAnImportTellsOneOutcomeAndReopensTheProject) {
  const fs::path root = make_book("书");
  const std::string rec_skip = R"({"src":"/in/a.pdf","status":"skipped","reason":"not text","folder":false,"needs_attention":true})";
  const std::string rec_ok = R"({"src":"/in/b.md","status":"imported","folder":false,"needs_attention":false})";
  const std::string rec_conv = R"({"src":"/in/c.txt","status":"converted","folder":false,"needs_attention":false})";
  const std::string rec_dir = R"({"src":"/in/d","status":"imported","folder":true,"needs_attention":false})";
  auto done = [](const std::string& items) { return R"({"event":"done","items":[)" + items + "]}"; };
  const std::string item = R"({"event":"item"})";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<bool> ended_ok;  // none: the channel closed without an end
    bool cancelled;
    std::string toast;
    bool dialog;
  };
  const Case cases[] = {
      {"all skipped", {item, done(rec_skip + "," + rec_dir)}, true, false, i18n::tr("toast.import_all_skipped").data(), true},
      {"folders only", {done(rec_dir)}, true, false, i18n::tr("toast.import_folder_only").data(), false},
      {"summary without folders",
       {item, item, item, done(rec_ok + "," + rec_dir + "," + rec_conv + "," + rec_skip)},
       true,
       false,
       "Imported 3 item(s): 1 succeeded · 1 converted · 1 skipped",
       true},
      {"no detail after forty items", std::vector<std::string>(40, item), true, false,
       "Import finished, ~40 items. The details couldn't be read; see ~/.tessomar/desktop.log.", false},
      {"unreadable items", {item, R"({"event":"done","items":[{"src":"x"}]})", "not json", R"({"event":"other"})"}, true, false,
       "Import finished, ~1 items. The details couldn't be read; see ~/.tessomar/desktop.log.", false},
      {"nothing at all", {}, true, false, "Imported 0 item(s): 0 succeeded · 0 converted · 0 skipped", false},
      {"cancelled", {item, done(rec_ok)}, false, true, i18n::tr("toast.import_cancelled").data(), false},
      {"failed", {item}, false, false, i18n::tr("toast.import_process_failed").data(), false},
      {"closed without an end", {item}, std::nullopt, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_and_wait(root);
    app.dismiss_toast();
    app.studio.overlay = StudioOverlay::none;
    app.session().unload();
    app.lifecycle.import_busy = true;
    app.lifecycle.import_target = root.string();
    app.lifecycle.import_item_events = 0;
    app.lifecycle.import_items.clear();
    app.lifecycle.import_cancel_requested = c.cancelled;
    for (const std::string& line : c.lines) EXPECT_FALSE(app.apply_import_event(StreamEvent::Line(line), root.string()));
    EXPECT_TRUE(app.apply_import_event(c.ended_ok ? std::optional(StreamEvent::End(*c.ended_ok)) : std::nullopt, root.string()));
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(app.studio.overlay == StudioOverlay::import_result, c.dialog);
    EXPECT_FALSE(app.lifecycle.import_busy);
    EXPECT_FALSE(app.lifecycle.import_target);
    // The project comes back, and the result dialog stays open over it.
    wait_for([&] { return app.session().project() != nullptr; });
    EXPECT_EQ(app.studio.overlay == StudioOverlay::import_result, c.dialog);
  }
  // The dialog lists the noted records and closes by its button.
  app.shell.screen = Screen::studio;
  app.studio.overlay = StudioOverlay::import_result;
  app.lifecycle.import_items = {*tessomar_project::model::read_import_item(*tessomar_common::strict_json::parse(rec_skip))};
  pass();
  EXPECT_EQ(find<QLabel>("import-result-title")->text().toStdString(), "Import results · 1 item(s) to review");
  QTest::mouseClick(find<QWidget>("import-result-close"), Qt::LeftButton);
  EXPECT_EQ(app.studio.overlay, StudioOverlay::none);
  EXPECT_EQ(app.lifecycle.import_items.size(), 1u);
}

TEST_F(Lifecycle, ImportsThroughTheStandInWithAndWithoutATargetFolder) {
  const fs::path root = make_book("书");
  const fs::path outside = env.tmp / "外稿";
  tsm_test::write_file(outside / "新章.md", "新章的正文\n");
  tsm_test::write_file(outside / "笔记.txt", "笔记\n");
  tsm_test::write_file(outside / "图.png", "png");
  const fs::path log = log_calls();
  std::vector<std::string> chosen{(outside / "新章.md").string(), (outside / "笔记.txt").string(), (outside / "图.png").string()};
  app.lifecycle.pick_import_paths = [&](QWidget*) { return std::optional(chosen); };
  open_and_wait(root);
  // A folder selected in the tree receives the import.
  const std::string folder = tsm_desktop_test::card_id(app.session().state().list, "卷一");
  app.cards.selected_id = folder;
  app.open_import_picker();
  EXPECT_TRUE(app.lifecycle.import_busy);
  wait_for([&] { return app.lifecycle.import_job.has_value() || !app.lifecycle.import_busy; });
  EXPECT_EQ(app.session().project(), nullptr);
  wait_for([&] { return !app.lifecycle.import_busy && app.session().project() != nullptr; });
  EXPECT_NE(toast().find("Imported 3 item(s)"), std::string::npos) << toast();
  EXPECT_EQ(app.studio.overlay, StudioOverlay::import_result);
  const Card* imported = nullptr;
  for (const Card& c : app.session().state().list) {
    if (c.title == "新章") imported = &c;
  }
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->parent, folder);

  // A file card selected: no target folder.
  app.close_import_result();
  app.cards.selected_id = tsm_desktop_test::card_id(app.session().state().list, "甲");
  chosen = {(outside / "笔记.txt").string()};
  app.open_import_picker();
  wait_for([&] { return !app.lifecycle.import_busy && app.session().project() != nullptr; });
  std::vector<jobs::Args> imports;
  for (const jobs::Json& call : calls(log)) {
    const jobs::Args args = call["args"].get<jobs::Args>();
    if (args.size() > 3 && args[3] == "import") imports.push_back(args);
  }
  ASSERT_EQ(imports.size(), 2u);
  EXPECT_EQ(imports[0], (jobs::Args{"--project", root.string(), "--json", "import", "--progress", "--to", folder,
                                    (outside / "新章.md").string(), (outside / "笔记.txt").string(),
                                    (outside / "图.png").string()}));
  EXPECT_EQ(imports[1], (jobs::Args{"--project", root.string(), "--json", "import", "--progress", (outside / "笔记.txt").string()}));
}

TEST_F(Lifecycle, ThePickerDismissedOrAProjectSwitchEndsTheImportBeforeItStarts) {
  const fs::path root = make_book("书");
  const fs::path other = make_book("另一本");
  open_and_wait(root);
  app.lifecycle.pick_import_paths = [](QWidget*) { return std::optional<std::vector<std::string>>(); };
  app.open_import_picker();
  // A second call while the picker is open does nothing.
  app.open_import_picker();
  wait_for([&] { return !app.lifecycle.import_busy; });
  EXPECT_FALSE(app.toast.text);
  EXPECT_NE(app.session().project(), nullptr);

  app.lifecycle.pick_import_paths = [&](QWidget*) {
    app.session().unload();
    return std::optional(std::vector<std::string>{(other / "甲.md").string()});
  };
  app.open_import_picker();
  wait_for([&] { return !app.lifecycle.import_busy; });
  EXPECT_EQ(toast(), i18n::tr("toast.import_project_switched"));
  EXPECT_FALSE(app.lifecycle.import_job);
}

TEST_F(Lifecycle, AdoptionFollowsThePrecheckStreamsItsProgressAndOpensTheFolder) {
  const fs::path folder = env.tmp / "旧稿";
  tsm_test::write_file(folder / "一.md", "一\n");
  tsm_test::write_file(folder / "二.txt", "二\n");
  tsm_test::write_file(folder / "三.md", "三\n");
  session::Precheck precheck;
  precheck.files = 3;
  precheck.folders = 0;
  precheck.formats = {{"txt", 1}, {"md", 2}};
  precheck.cloud_placeholders = 2;
  precheck.over_limit = false;
  app.open_init_confirm(folder.string(), precheck);
  pass();
  EXPECT_EQ(find<QLabel>("init-summary")->text().toStdString(), "Will be indexed: 3 cards (md 2 / txt 1) · 0 folders");
  EXPECT_TRUE(find<QLabel>("init-cloud-warn")->isVisible());
  EXPECT_FALSE(find<QLabel>("init-over-limit")->isVisible());
  // A click inside the box keeps the dialog; the scrim closes it.
  QTest::mouseClick(find<QWidget>("init-box-a"), Qt::LeftButton);
  EXPECT_TRUE(app.lifecycle.init_confirm);
  QTest::mouseClick(find<QWidget>("init-confirm-scrim"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(app.lifecycle.init_confirm);

  app.open_init_confirm(folder.string(), precheck);
  pass();
  QTest::mouseClick(find<QPushButton>("init.confirm"), Qt::LeftButton);
  ASSERT_TRUE(app.lifecycle.init_progress);
  EXPECT_EQ(app.lifecycle.init_progress->total, 3u);
  wait_for([&] { return !app.lifecycle.init_progress && !app.session().state().opening_path; });
  ASSERT_NE(app.session().project(), nullptr) << toast();
  EXPECT_EQ(app.shell.screen, Screen::studio);
  EXPECT_TRUE(fs::exists(folder / ".tessomar" / "project.yaml"));

  // A folder that already is a project is opened, never adopted over its tree record.
  app.session().unload();
  precheck.already_project = true;
  app.open_init_confirm(folder.string(), precheck);
  EXPECT_FALSE(app.lifecycle.init_confirm);
  wait_for([&] { return !app.session().state().opening_path; });
  EXPECT_NE(app.session().project(), nullptr);
}

TEST_F(Lifecycle, AdoptionProgressEventsAndACancelThatLeavesTheFolderAsItWas) {
  const fs::path folder = env.tmp / "散稿";
  tsm_test::write_file(folder / "一.md", "一\n");
  session::Precheck precheck;
  precheck.files = 1;
  app.open_init_confirm(folder.string(), precheck);
  script(R"([{"match":["--json","init"],"stdout":["{\"event\":\"scanned\",\"total\":4}","{\"event\":\"card\",\"done\":9}"],"hang":true}])");
  app.confirm_init_project();
  wait_for([&] { return app.lifecycle.init_progress && app.lifecycle.init_progress->done == 9; });
  EXPECT_EQ(app.lifecycle.init_progress->total, 4u);
  EXPECT_DOUBLE_EQ(find<ProgressBar>("init-progress-bar")->fraction(), 1.0);
  EXPECT_EQ(find<QLabel>("init-progress-count")->text().toStdString(), "9 / 4 cards indexed");
  // A click outside the progress dialog does nothing.
  QTest::mouseClick(find<QWidget>("init-progress-scrim"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(app.lifecycle.init_progress);
  QTest::mouseClick(find<QPushButton>("init.progress_cancel"), Qt::LeftButton);
  wait_for([&] { return !app.lifecycle.init_progress; });
  EXPECT_EQ(toast(), i18n::tr("toast.init_cancelled"));
  EXPECT_FALSE(app.session().state().opening_path);
  EXPECT_FALSE(fs::exists(folder / ".tessomar"));

  // Lines that do not read, and counts that are not whole numbers, change nothing.
  app.lifecycle.init_progress = InitProgress{folder.string(), 2, 5, false};
  for (const char* line : {"no json", R"({"event":"card","done":-1})", R"({"event":"card","done":"3"})",
                           R"({"event":"scanned","total":1.5})", R"({"done":4})"}) {
    EXPECT_FALSE(app.apply_init_event(StreamEvent::Line(line), folder.string()));
  }
  EXPECT_EQ(app.lifecycle.init_progress->done, 2u);
  EXPECT_EQ(app.lifecycle.init_progress->total, 5u);
  EXPECT_TRUE(app.apply_init_event(StreamEvent::End(false), folder.string()));
  EXPECT_EQ(toast(), i18n::tr("toast.init_process_failed"));
}

TEST_F(Lifecycle, ReleaseSucceedsOrFailsAndReopensWhatWasOpen) {
  const fs::path root = make_book("书");
  open_and_wait(root);
  app.open_deinit_confirm(root.string(), "书");
  pass();
  EXPECT_TRUE(find<QWidget>("deinit-body")->isVisible());
  QTest::mouseClick(find<QWidget>("deinit-confirm"), Qt::LeftButton);
  EXPECT_EQ(app.session().project(), nullptr);
  ASSERT_TRUE(app.lifecycle.deinit_target);
  // While it runs, that folder does not open, and a second release waits.
  app.session().open_project_async(root.string(), AfterOpen::stay());
  EXPECT_EQ(toast(), i18n::tr("toast.deinit_in_progress"));
  wait_for([&] { return !app.lifecycle.deinit_target; });
  EXPECT_EQ(toast(), i18n::trf("toast.deinit_done", {{"name", "书"}}));
  EXPECT_FALSE(fs::exists(root / ".tessomar"));
  EXPECT_TRUE(fs::exists(root / "甲.md"));

  const fs::path other = make_book("另一本");
  open_and_wait(other);
  script(R"([{"match":["--json","deinit"],"delay_ms":400,"stderr":"{\"error\":{\"message\":\"磁盘满了\"}}","exit":1}])");
  app.open_deinit_confirm(other.string(), "另一本");
  app.confirm_deinit();
  EXPECT_EQ(app.session().project(), nullptr);
  app.open_deinit_confirm(root.string(), "书");
  app.confirm_deinit();
  EXPECT_EQ(toast(), i18n::tr("toast.deinit_running"));
  EXPECT_TRUE(app.lifecycle.deinit_confirm);
  app.close_deinit_confirm();
  wait_for([&] { return !app.lifecycle.deinit_target && app.session().project() != nullptr; });
  EXPECT_EQ(app.session().state().project_path, other.string());
  EXPECT_TRUE(app.toast.is_error);
  EXPECT_TRUE(fs::exists(other / ".tessomar" / "project.yaml"));
}

TEST_F(Lifecycle, MovingTheLibraryWithAProjectOpenReopensItFromTheNewFolder) {
  const fs::path root = make_book("书");
  make_book("另一本");
  open_and_wait(root);
  app.shell.screen = Screen::studio;
  const fs::path target = fs::canonical(env.tmp.path()) / "新库";
  app.start_storage_migration(target.string());
  EXPECT_EQ(app.shell.screen, Screen::projects);
  EXPECT_EQ(app.session().project(), nullptr);
  // Drawn without running the event loop, so a quick move cannot finish before the checks below.
  window.root().render(app);
  EXPECT_TRUE(find<QWidget>("storage-move-box")->isVisible());
  // Nothing opens and no screen switch happens while the library moves.
  app.session().open_project_async(root.string(), AfterOpen::stay());
  EXPECT_EQ(toast(), i18n::tr("toast.migrating_storage"));
  app.start_storage_migration(target.string());
  wait_for([&] { return !app.lifecycle.storage_migrating && !app.session().state().opening_path; });
  EXPECT_EQ(app.shell.screen, Screen::studio);
  ASSERT_NE(app.session().project(), nullptr) << toast();
  EXPECT_EQ(fs::path(app.session().state().project_path), target / root.filename());
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(toast(), i18n::trf("toast.storage_migrated", {{"n", "2"}, {"dst", target.string()}}));
  EXPECT_EQ(app.settings.projects_dir_shown, target.string());
  EXPECT_TRUE(app.settings.projects_dir_custom);
}

TEST_F(Lifecycle, ACancelledMoveChangesNothingAndADismissedPickerSaysNothing) {
  const fs::path root = make_book("书");
  open_and_wait(root);
  const fs::path before = tessomar_workspace::location::projects_dir();
  const fs::path target = fs::canonical(env.tmp.path()) / "新库";
  fs::create_directories(target);
  app.lifecycle.pick_one_folder = [](QWidget*) { return std::optional<std::vector<std::string>>(); };
  app.start_storage_migration(std::nullopt);
  wait_for([&] { return !app.lifecycle.storage_migrating; });
  EXPECT_FALSE(app.toast.text);
  EXPECT_NE(app.session().project(), nullptr);

  // The author cancels before the first copy: the picker's answer arrives with the cancel set.
  app.lifecycle.pick_one_folder = [&](QWidget*) {
    app.cancel_storage_migration();
    return std::optional(std::vector<std::string>{target.string()});
  };
  app.start_storage_migration(std::nullopt);
  wait_for([&] { return !app.lifecycle.storage_migrating && !app.session().state().opening_path; });
  EXPECT_EQ(toast(), i18n::tr("toast.storage_cancelled"));
  EXPECT_EQ(tessomar_workspace::location::projects_dir(), before);
  EXPECT_TRUE(fs::exists(root / ".tessomar" / "project.yaml"));
  EXPECT_TRUE(fs::is_empty(target));
  ASSERT_NE(app.session().project(), nullptr);
  EXPECT_EQ(app.session().state().project_path, root.string());
}

TEST_F(Lifecycle, LongActionsOnOneFolderExcludeEachOther) {
  const fs::path root = make_book("书");
  app.lifecycle.import_busy = true;
  app.lifecycle.import_target = root.string();
  app.start_storage_migration(std::nullopt);
  EXPECT_FALSE(app.lifecycle.storage_migrating);
  EXPECT_EQ(toast(), i18n::tr("cmdk.import_busy"));
  app.open_deinit_confirm(root.string(), "书");
  app.confirm_deinit();
  EXPECT_EQ(toast(), i18n::tr("toast.import_in_progress"));
  EXPECT_FALSE(app.lifecycle.deinit_target);
  app.lifecycle.import_busy = false;
  app.lifecycle.import_target.reset();
  app.close_deinit_confirm();

  app.lifecycle.storage_migrating = true;
  app.open_import_picker();
  EXPECT_FALSE(app.lifecycle.import_busy);
  EXPECT_EQ(toast(), i18n::tr("toast.migrating_storage"));
  app.lifecycle.storage_migrating = false;
}

TEST_F(Lifecycle, ThePickersUseOnlyACanonicalFolder) {
  const fs::path chosen = env.tmp / "导出" / "..";
  fs::create_directories(env.tmp / "导出");
  app.lifecycle.pick_one_folder = [&](QWidget*) { return std::optional(std::vector<std::string>{chosen.string()}); };
  app.pick_export_dir();
  wait_for([&] { return app.toast.text.has_value(); });
  const std::string canonical = fs::canonical(env.tmp.path()).string();
  EXPECT_EQ(toast(), i18n::trf("toast.export_dir_set", {{"p", canonical}}));
  EXPECT_EQ(tessomar_workspace::pref_get("export_dir"), canonical);

  app.dismiss_toast();
  app.exports.dir_hung = std::pair{canonical, Instant{}};
  app.lifecycle.pick_one_folder = [&](QWidget*) { return std::optional(std::vector<std::string>{"relative/place"}); };
  app.pick_export_dir_once();
  QApplication::processEvents();
  EXPECT_FALSE(app.exports.dir_once);
  EXPECT_TRUE(app.exports.dir_hung);
  app.lifecycle.pick_one_folder = [&](QWidget*) { return std::optional(std::vector<std::string>{(env.tmp / "导出").string()}); };
  app.pick_export_dir_once();
  wait_for([&] { return app.exports.dir_once.has_value(); });
  EXPECT_FALSE(app.exports.dir_hung);
  EXPECT_FALSE(app.toast.text);
  EXPECT_EQ(tessomar_workspace::pref_get("export_dir"), canonical);
}

}  // namespace
}  // namespace tessomar_desktop
