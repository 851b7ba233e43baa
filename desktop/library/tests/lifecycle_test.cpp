// The project lifecycle on an offscreen window with the stand-in companion: the end of an import
// and its argument list, adoption from the precheck record with its progress and cancel, release,
// the move of the projects folder with a project open, the pickers, and the exclusions between
// these long actions.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "common/fs.h"
#include "desktop/app/app.h"
#include "desktop/cards/cards.h"
#include "desktop/cloud/cloud.h"
#include "desktop/export/exports.h"
#include "desktop/library/library.h"
#include "desktop/library/overlays.h"
#include "desktop/main/main_window.h"
#include "desktop/pool/work_pool.h"
#include "desktop/save/save.h"
#include "desktop/i18n/i18n.h"
#include "desktop/session/session.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/library_window.h"
#include "desktop/tests/small_book.h"
#include "desktop/tests/state_access.h"
#include "desktop/components/lifecycle_dialog.h"
#include "desktop/frame/frame.h"
#include "desktop/views/root_view.h"
#include "workspace/location.h"
#include "workspace/store.h"
#include "workspace/templates.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using jobs::StreamEvent;

// Fixture for these tests: a library window whose preferences are read from the workspace store,
// so a choice the application saves can be checked through the same `pref_get`. A test either
// drives the real actions and waits for them with `wait_for`, or writes a lifecycle state directly
// through `state_of` and checks how the application answers it. Waiting runs the event loop, so
// checks on a state that lasts only briefly have to come before the next wait.
struct Lifecycle : ::testing::Test, tsm_desktop_test::LibraryWindow {
  Lifecycle() : LibraryWindow([](std::string_view key) { return tessomar_workspace::pref_get(key); }, 800) {
    // Each toast is read as it is set: a two-second one can be gone again before a wait on a
    // loaded machine ends (the reopen after an import, say). It still ends as it would.
    app.set_toast_timer([this](int seconds, std::function<void()> fire) {
      // A toast without text is recorded as an empty string. The timer has the app as its context
      // object, so Qt drops the callback if the app is destroyed before the time is up.
      shown.push_back(app.toast().text.value_or(""));
      QTimer::singleShot(std::chrono::seconds(seconds), &app, std::move(fire));
    });
  }
  // This body runs before the members and base classes are destroyed, so work still in the pool
  // ends while the window and the fixture's data exist.
  ~Lifecycle() override { tessomar_desktop::work_pool().waitForDone(); }
  // A registered project of the projects folder holding the small book.
  fs::path make_book(const std::string& title) {
    // One text lies at the top and one inside a folder, which gives the tests a top-level file
    // card, a folder card and a nested card to select.
    const fs::path made = make_project(title, "blank");
    tsm_test::write_file(made / "甲.md", "甲的正文\n");
    fs::create_directories(made / "卷一");
    tsm_test::write_file(made / "卷一" / "乙.md", "乙的正文\n");
    return made;
  }
  // Opening is asynchronous: `opening_path` stays set until the attempt ends, whether it worked or
  // not, so the project itself is checked afterwards. The toast is added to the failure message
  // because it may carry the reason.
  void open_and_wait(const fs::path& root) {
    app.session().open_project_async(root.string(), AfterOpen::studio());
    wait_for([&] { return !app.session().state().opening_path; });
    ASSERT_NE(app.session().project(), nullptr) << app.toast().text.value_or("");
  }
  // Runs the event loop until the condition holds, then makes a pass so that widgets can be
  // checked against the new state. On a timeout the ASSERT fails the test but returns from this
  // helper only; the calling test goes on, so a caller that then dereferences something needs its
  // own ASSERT.
  void wait_for(const std::function<bool()>& done, int ms = 20000) {
    ASSERT_TRUE(QTest::qWaitFor(done, ms));
    pass();
  }
  std::string toast() const { return app.toast().text.value_or(""); }
  // The toasts shown so far, in order, each as it was set.
  std::vector<std::string> shown;
  // Reads the record kept by the toast timer, not the current toast, so the answer still holds
  // after the toast has ended or been dismissed.
  std::string last_shown() const { return shown.empty() ? "" : shown.back(); }
};

// The end of an import, fed the companion's lines as events: one toast, the dialog when records
// explain themselves, and the project reopened.
TEST_F(Lifecycle, TheEndOfAnImportTellsOneOutcomeAndReopensTheProject) {
  const fs::path root = make_book("书");
  const std::string rec_skip = R"({"src":"/in/a.pdf","status":"skipped","reason":"not text","folder":false,"needs_attention":true})";
  const std::string rec_ok = R"({"src":"/in/b.md","status":"imported","folder":false,"needs_attention":false})";
  const std::string rec_conv = R"({"src":"/in/c.txt","status":"converted","folder":false,"needs_attention":false})";
  const std::string rec_dir = R"({"src":"/in/d","status":"imported","folder":true,"needs_attention":false})";
  // Wraps records already joined by commas into the single closing event that carries the whole
  // list.
  auto done = [](const std::string& items) { return R"({"event":"done","items":[)" + items + "]}"; };
  const std::string item = R"({"event":"item"})";
  // One run of the event stream: the lines to feed, how the stream ends, whether a cancel was
  // asked for, and the toast and dialog expected from it.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<bool> ended_ok;  // none: the channel closed without an end
    bool cancelled;
    std::string toast;
    bool dialog;
  };
  // Folder records are left out of the count: one succeeded, one converted, one skipped and a
  // folder read as 3 items. Without a readable closing list the number comes from the item lines,
  // so forty of them give "~40". In the first unreadable case the faulty record's opening brace is
  // the 26th character, hence "column 26", and the two lines after it change nothing. A cancelled
  // run shows no dialog although a list arrived, and a channel closed without an end shows no
  // toast.
  const Case cases[] = {
      {"all skipped", {item, done(rec_skip + "," + rec_dir)}, true, false, i18n::tr("toast.import_all_skipped").data(), true},
      {"folders only", {done(rec_dir)}, true, false, i18n::tr("toast.import_folder_only").data(), false},
      {"summary without folders",
       {item, item, item, done(rec_ok + "," + rec_dir + "," + rec_conv + "," + rec_skip)},
       true,
       false,
       "Imported 3 items: 1 succeeded · 1 converted · 1 skipped",
       true},
      {"no detail after forty items", std::vector<std::string>(40, item), true, false,
       "Import finished, ~40 items. The details couldn't be read; see ~/.tessomar/desktop.log.", false},
      {"unreadable items", {item, R"({"event":"done","items":[{"src":"x"}]})", "not json", R"({"event":"other"})"}, true, false,
       "Import finished, ~1 item, but the companion's list of them is faulty: The record can't be read: at line 1, "
       "column 26, the field “items[0].status” is missing",
       false},
      {"unreadable items and no item line", {R"({"event":"done","items":[{"src":"x","status":3}]})"}, true, false,
       "Import finished, ~0 items, but the companion's list of them is faulty: The record can't be read: at line 1, "
       "column 47, the field “items[0].status” should be one of its set words, but it's the number 3",
       false},
      {"nothing at all", {}, true, false, "Imported 0 items: 0 succeeded · 0 converted · 0 skipped", false},
      {"cancelled", {item, done(rec_ok)}, false, true, i18n::tr("toast.import_cancelled").data(), false},
      {"failed", {item}, false, false, i18n::tr("toast.import_process_failed").data(), false},
      {"closed without an end", {item}, std::nullopt, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_and_wait(root);
    // Everything an earlier case may have left is cleared here, beginning with the toast and the
    // overlay. The case that expects an empty toast would otherwise read an old one.
    app.dismiss_toast();
    tsm_desktop_test::state_of(app.frame()).overlay = OverlayId{};
    // The project is closed as it is during a real import. The wait at the end of the case then
    // proves that the end of the import brought it back.
    app.session().unload();
    tsm_desktop_test::state_of(app.library()).lifecycle.import_busy = true;
    tsm_desktop_test::state_of(app.library()).lifecycle.import_target = root.string();
    tsm_desktop_test::state_of(app.library()).lifecycle.import_item_events = 0;
    tsm_desktop_test::state_of(app.library()).lifecycle.import_items.clear();
    tsm_desktop_test::state_of(app.library()).lifecycle.import_items_unreadable.reset();
    tsm_desktop_test::state_of(app.library()).lifecycle.import_cancel_requested = c.cancelled;
    // The return value tells whether the stream is over: false for a line, readable or not, and
    // true for an end event or for a closed channel, which is passed as an empty optional.
    for (const std::string& line : c.lines) EXPECT_FALSE(app.library().apply_import_event(StreamEvent::Line(line), root.string()));
    EXPECT_TRUE(app.library().apply_import_event(c.ended_ok ? std::optional(StreamEvent::End(*c.ended_ok)) : std::nullopt, root.string()));
    // Checked before the event loop runs again, so that nothing from the reopening can have
    // replaced the toast.
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(app.frame().state().overlay == library::kImportResult, c.dialog);
    EXPECT_FALSE(app.library().state().lifecycle.import_busy);
    EXPECT_FALSE(app.library().state().lifecycle.import_target);
    // The project comes back, and the result dialog stays open over it.
    wait_for([&] { return app.session().project() != nullptr; });
    EXPECT_EQ(app.frame().state().overlay == library::kImportResult, c.dialog);
  }
  // The dialog lists the noted records and closes by its button.
  app.shell().show(Screen::studio);
  tsm_desktop_test::state_of(app.frame()).overlay = library::kImportResult;
  // The record is built by the same strict parser and reader as real ones. It is marked as needing
  // attention, which is what the title counts as "1 item to review".
  tsm_desktop_test::state_of(app.library()).lifecycle.import_items = {*tessomar_project::model::read_import_item(*tessomar_common::strict_json::parse(rec_skip))};
  pass();
  EXPECT_EQ(find<QLabel>("import-result-title")->text().toStdString(), "Import results · 1 item to review");
  QTest::mouseClick(find<QWidget>("import-result-close"), Qt::LeftButton);
  EXPECT_EQ(app.frame().state().overlay, OverlayId{});
  // Closing only takes the overlay away; the records stay in the state.
  EXPECT_EQ(app.library().state().lifecycle.import_items.size(), 1u);
}

TEST_F(Lifecycle, ImportsThroughTheStandInWithAndWithoutATargetFolder) {
  const fs::path root = make_book("书");
  const fs::path outside = env.tmp / "外稿";
  tsm_test::write_file(outside / "新章.md", "新章的正文\n");
  tsm_test::write_file(outside / "笔记.txt", "笔记\n");
  tsm_test::write_file(outside / "图.png", "png");
  standin.log();
  // The picker below captures this list by reference, so assigning to it later changes what the
  // second import is given.
  std::vector<std::string> chosen{(outside / "新章.md").string(), (outside / "笔记.txt").string(), (outside / "图.png").string()};
  app.library().pick_import_paths = [&](QWidget*) { return std::optional(chosen); };
  open_and_wait(root);
  // A folder selected in the tree receives the import.
  const std::string folder = tsm_desktop_test::card_id(app.session().state().list, "卷一");
  tsm_desktop_test::state_of(app.cards()).selected_id = folder;
  app.library().open_import_picker();
  // The busy flag is already set when the call returns, before any job exists, so other long
  // actions are held off from the start.
  EXPECT_TRUE(app.library().state().lifecycle.import_busy);
  // The second half of the condition ends the wait when an import stops before its job starts; the
  // check below then fails at once instead of after the full timeout.
  wait_for([&] { return app.library().state().lifecycle.import_job.has_value() || !app.library().state().lifecycle.import_busy; });
  EXPECT_EQ(app.session().project(), nullptr);
  // The busy flag falls before the project has finished reopening, so both are awaited.
  wait_for([&] { return !app.library().state().lifecycle.import_busy && app.session().project() != nullptr; });
  EXPECT_NE(last_shown().find("Imported 3 items"), std::string::npos) << last_shown();
  EXPECT_EQ(app.frame().state().overlay, library::kImportResult);
  const Card* imported = nullptr;
  for (const Card& c : app.session().state().list) {
    if (c.title == "新章") imported = &c;
  }
  ASSERT_NE(imported, nullptr);
  // The new card hangs under the folder that was selected, which shows that the target reached the
  // companion and was used.
  EXPECT_EQ(imported->parent, folder);

  // A file card selected: no target folder.
  app.library().close_import_result();
  tsm_desktop_test::state_of(app.cards()).selected_id = tsm_desktop_test::card_id(app.session().state().list, "甲");
  chosen = {(outside / "笔记.txt").string()};
  app.library().open_import_picker();
  wait_for([&] { return !app.library().state().lifecycle.import_busy && app.session().project() != nullptr; });
  std::vector<jobs::Args> imports;
  for (const nlohmann::json& call : standin.logged()) {
    const jobs::Args args = call["args"].get<jobs::Args>();
    // The log can hold other calls too. "import" is the fourth argument because "--project", its
    // path and "--json" come before it, and the size is checked first so that a shorter call is
    // not read past its end.
    if (args.size() > 3 && args[3] == "import") imports.push_back(args);
  }
  // An ASSERT, since both elements are indexed below.
  ASSERT_EQ(imports.size(), 2u);
  // Every path after "--", so that none can read as an option.
  EXPECT_EQ(imports[0], (jobs::Args{"--project", root.string(), "--json", "import", "--progress", "--to", folder, "--",
                                    (outside / "新章.md").string(), (outside / "笔记.txt").string(),
                                    (outside / "图.png").string()}));
  EXPECT_EQ(imports[1],
            (jobs::Args{"--project", root.string(), "--json", "import", "--progress", "--", (outside / "笔记.txt").string()}));
}

// Covers two ways an import ends before a job exists: the picker gives no answer, or the project
// it was opened for is gone when the answer comes.
TEST_F(Lifecycle, ThePickerDismissedOrAProjectSwitchEndsTheImportBeforeItStarts) {
  const fs::path root = make_book("书");
  const fs::path other = make_book("另一本");
  open_and_wait(root);
  // An empty optional is the picker's way of saying it was dismissed. That ends quietly: no toast,
  // and the project stays open.
  app.library().pick_import_paths = [](QWidget*) { return std::optional<std::vector<std::string>>(); };
  app.library().open_import_picker();
  // A second call while the picker is open does nothing.
  app.library().open_import_picker();
  wait_for([&] { return !app.library().state().lifecycle.import_busy; });
  EXPECT_FALSE(app.toast().text);
  EXPECT_NE(app.session().project(), nullptr);

  // The project is unloaded from inside the picker, that is, between the request and the answer.
  // The chosen path is a real file, so the import stops because of the change of project and not
  // because of the choice.
  app.library().pick_import_paths = [&](QWidget*) {
    app.session().unload();
    return std::optional(std::vector<std::string>{(other / "甲.md").string()});
  };
  app.library().open_import_picker();
  wait_for([&] { return !app.library().state().lifecycle.import_busy; });
  EXPECT_EQ(toast(), i18n::tr("toast.import_project_switched"));
  EXPECT_FALSE(app.library().state().lifecycle.import_job);
}

// Walks through the dialog twice, first closing it and then confirming, and finally offers a
// folder that is already a project.
TEST_F(Lifecycle, AdoptionFollowsThePrecheckStreamsItsProgressAndOpensTheFolder) {
  standin.log();
  const fs::path folder = env.tmp / "旧稿";
  tsm_test::write_file(folder / "一.md", "一\n");
  tsm_test::write_file(folder / "二.txt", "二\n");
  tsm_test::write_file(folder / "三.md", "三\n");
  session::Precheck precheck;
  precheck.files = 3;
  precheck.folders = 0;
  // Given with txt first, while the summary below puts md first: the order shown is not the order
  // given.
  precheck.formats = {{"txt", 1}, {"md", 2}};
  precheck.cloud_placeholders = 2;
  precheck.over_limit = false;
  app.library().offer_adoption(folder.string(), precheck);
  pass();
  EXPECT_EQ(find<QLabel>("init-summary")->text().toStdString(), "Will be indexed: 3 cards (md 2 / txt 1) · 0 folders");
  EXPECT_TRUE(find<QLabel>("init-cloud-warn")->isVisible());
  EXPECT_FALSE(find<QLabel>("init-over-limit")->isVisible());
  // A click inside the box keeps the dialog; the scrim closes it.
  QTest::mouseClick(find<QWidget>("init-box-a"), Qt::LeftButton);
  EXPECT_TRUE(app.library().state().lifecycle.init_confirm);
  // A plain click lands in the middle of a widget, where the box lies. The point near the corner
  // makes sure the scrim itself is hit.
  QTest::mouseClick(find<QWidget>("init-confirm-scrim"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(app.library().state().lifecycle.init_confirm);

  app.library().offer_adoption(folder.string(), precheck);
  pass();
  QTest::mouseClick(find<QPushButton>("init.confirm"), Qt::LeftButton);
  ASSERT_TRUE(app.library().state().lifecycle.init_progress);
  // The total is taken from the precheck's 3 files, so the dialog has a figure before the
  // companion reports one.
  EXPECT_EQ(app.library().state().lifecycle.init_progress->total, 3u);
  // Adoption goes on into opening the folder. Waiting for the progress alone could end before the
  // project is there.
  wait_for([&] { return !app.library().state().lifecycle.init_progress && !app.session().state().opening_path; });
  ASSERT_NE(app.session().project(), nullptr) << toast();
  EXPECT_EQ(app.shell().state().screen, Screen::studio);
  EXPECT_TRUE(fs::exists(folder / ".tessomar" / "project.yaml"));
  std::vector<jobs::Args> inits;
  for (const nlohmann::json& call : standin.logged()) {
    const jobs::Args args = call["args"].get<jobs::Args>();
    if (args.size() > 1 && args[1] == "init") inits.push_back(args);
  }
  // Exactly one call is expected although adoption was offered twice, so closing the dialog ran
  // nothing. The folder comes after "--", where it can't be read as an option.
  EXPECT_EQ(inits, (std::vector<jobs::Args>{{"--json", "init", "--progress", "--force", "--", folder.string()}}));

  // A folder that already is a project is opened, never adopted over its tree record.
  app.session().unload();
  // With this flag the offer skips the confirmation and goes straight to opening.
  precheck.already_project = true;
  app.library().offer_adoption(folder.string(), precheck);
  EXPECT_FALSE(app.library().state().lifecycle.init_confirm);
  wait_for([&] { return !app.session().state().opening_path; });
  EXPECT_NE(app.session().project(), nullptr);
}

// The first stitch after adopting a folder, with a card of the project open before still the
// stitch's scope: the book of the adopted folder is typeset, never a failed run named for no card.
TEST_F(Lifecycle, TheFirstStitchAfterAdoptingAFolderTypesetsTheAdoptedBook) {
  const fs::path before = make_book("书");
  open_and_wait(before);
  // Selecting a nested card gives the old project a scope of its own, which must not carry over to
  // the adopted one.
  ASSERT_TRUE(app.studio().select(tsm_desktop_test::card_id(app.session().state().list, "乙")));
  const fs::path folder = env.tmp / "散稿";
  session::Precheck precheck;
  // Ten folders of four files each. The precheck is counted up along with them, by 40 files and 10
  // folders, so it matches what is on the disk.
  for (int chapter = 1; chapter <= 10; ++chapter) {
    for (int n = 1; n <= 4; ++n) {
      tsm_test::write_file(folder / ("第" + std::to_string(chapter) + "章") / ("节" + std::to_string(n) + ".md"),
                           "# 第" + std::to_string(chapter) + "章第" + std::to_string(n) + "节\n\n正文。\n");
      precheck.files += 1;
    }
    precheck.folders += 1;
  }
  app.library().offer_adoption(folder.string(), precheck);
  pass();
  app.library().confirm_init_project();
  wait_for([&] { return !app.library().state().lifecycle.init_progress && !app.session().state().opening_path; });
  ASSERT_NE(app.session().project(), nullptr) << toast();
  // Asserted before it is dereferenced on the next line. The card found there supplies the scope
  // and the title expected of the stitch.
  ASSERT_TRUE(app.save().state().editing_id);
  const Card* editing = app.session().card(*app.save().state().editing_id);
  ASSERT_NE(editing, nullptr);

  // The click both changes the studio's mode and leads to a typesetting run, which is awaited
  // before its pages are read.
  QTest::mouseClick(find<QWidget>("seg2"), Qt::LeftButton);
  ASSERT_EQ(app.frame().state().mode, StudioMode::stitch);
  wait_for([&] { return !app.exports().preview().book_preview_running; });
  // This reference follows the live state: the checks after the second run read that run's result
  // through it.
  const PreviewState& preview = app.exports().preview();
  // The stitch starts from the card the adopted project opened with.
  EXPECT_EQ(preview.book_scope_id, editing->id);
  EXPECT_FALSE(preview.book_pages.empty());
  EXPECT_GT(preview.book_words, 0u);
  EXPECT_FALSE(visible("book-message")) << label("book-message").toStdString();
  QStringList titles;
  for (const QLabel* shown : window.findChildren<QLabel*>()) {
    // A title can be a plain label or a link, so both roles are gathered, and hidden labels are
    // passed over. The comparison with a one-element list also fails if a second title is visible.
    const QString role = shown->property("role").toString();
    if ((role == "studio-title" || role == "studio-title-link") && shown->isVisible()) titles << shown->text();
  }
  EXPECT_EQ(titles, QStringList{QString::fromStdString(editing->title)});

  // Back to the whole work: every card of the adopted folder.
  QTest::mouseClick(find<QWidget>("preview-whole"), Qt::LeftButton);
  wait_for([&] { return !app.exports().preview().book_preview_running; });
  // An empty scope means the whole work; the forty sections must then fill more than one page.
  EXPECT_FALSE(preview.book_scope_id);
  EXPECT_GT(preview.book_pages.size(), 1u);
}

// The first half streams odd counts from a companion that never finishes and cancels it; the
// second feeds single events to the handler directly.
TEST_F(Lifecycle, AdoptionProgressEventsAndACancelThatLeavesTheFolderAsItWas) {
  const fs::path folder = env.tmp / "散稿";
  tsm_test::write_file(folder / "一.md", "一\n");
  session::Precheck precheck;
  precheck.files = 1;
  app.library().offer_adoption(folder.string(), precheck);
  script(R"([{"match":["--json","init"],"stdout":["{\"event\":\"scanned\",\"total\":4}","{\"event\":\"card\",\"done\":9}"],"hang":true}])");
  app.library().confirm_init_project();
  // The progress is tested for presence first, because the predicate also runs at moments when
  // there may be none to read.
  wait_for([&] { return app.library().state().lifecycle.init_progress && app.library().state().lifecycle.init_progress->done == 9; });
  EXPECT_EQ(app.library().state().lifecycle.init_progress->total, 4u);
  // 9 of 4 would be 2.25; the bar stops at 1.0, while the text shows the counts as they came.
  EXPECT_DOUBLE_EQ(find<ProgressBar>("init-progress-bar")->fraction(), 1.0);
  EXPECT_EQ(find<QLabel>("init-progress-count")->text().toStdString(), "9 / 4 cards indexed");
  // A click outside the progress dialog does nothing.
  QTest::mouseClick(find<QWidget>("init-progress-scrim"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(app.library().state().lifecycle.init_progress);
  QTest::mouseClick(find<QPushButton>("init.progress_cancel"), Qt::LeftButton);
  wait_for([&] { return !app.library().state().lifecycle.init_progress; });
  EXPECT_EQ(last_shown(), i18n::tr("toast.init_cancelled"));
  EXPECT_FALSE(app.session().state().opening_path);
  EXPECT_FALSE(fs::exists(folder / ".tessomar"));

  // Lines that do not read, and counts that are not whole numbers, change nothing.
  tsm_desktop_test::state_of(app.library()).lifecycle.init_progress = InitProgress{folder.string(), 2, 5, false};
  // In order: not JSON, a negative count, a count given as a string, a fraction, and an object
  // without an event name. Each returns false, so the stream goes on being read.
  for (const char* line : {"no json", R"({"event":"card","done":-1})", R"({"event":"card","done":"3"})",
                           R"({"event":"scanned","total":1.5})", R"({"done":4})"}) {
    EXPECT_FALSE(app.library().apply_init_event(StreamEvent::Line(line), folder.string()));
  }
  EXPECT_EQ(app.library().state().lifecycle.init_progress->done, 2u);
  EXPECT_EQ(app.library().state().lifecycle.init_progress->total, 5u);
  // The same unsuccessful end that follows a cancel is told as a failure here, since no cancel was
  // asked for.
  EXPECT_TRUE(app.library().apply_init_event(StreamEvent::End(false), folder.string()));
  EXPECT_EQ(toast(), i18n::tr("toast.init_process_failed"));
}

// The first release succeeds and leaves the project closed; the second fails and brings back the
// project that was open.
TEST_F(Lifecycle, ReleaseSucceedsOrFailsAndReopensWhatWasOpen) {
  standin.log();
  const fs::path root = make_book("书");
  open_and_wait(root);
  app.library().open_deinit_confirm(root.string(), "书");
  pass();
  EXPECT_TRUE(find<QWidget>("deinit-body")->isVisible());
  QTest::mouseClick(find<QWidget>("deinit-confirm"), Qt::LeftButton);
  // The project is closed as soon as the release is confirmed, and `deinit_target` names the
  // folder until the companion is done.
  EXPECT_EQ(app.session().project(), nullptr);
  ASSERT_TRUE(app.library().state().lifecycle.deinit_target);
  // While it runs, that folder does not open, and a second release waits.
  app.session().open_project_async(root.string(), AfterOpen::stay());
  EXPECT_EQ(toast(), i18n::tr("toast.deinit_in_progress"));
  wait_for([&] { return !app.library().state().lifecycle.deinit_target; });
  EXPECT_EQ(toast(), i18n::trf("toast.deinit_done", {{"name", "书"}}));
  // Release removes the project's own folder and keeps the author's texts.
  EXPECT_FALSE(fs::exists(root / ".tessomar"));
  EXPECT_TRUE(fs::exists(root / "甲.md"));
  std::vector<jobs::Args> releases;
  for (const nlohmann::json& call : standin.logged()) {
    const jobs::Args args = call["args"].get<jobs::Args>();
    if (args.size() > 1 && args[1] == "deinit") releases.push_back(args);
  }
  // Only the confirmed release was run, with "--yes" so that the companion has no question left to
  // ask, and the path after "--".
  EXPECT_EQ(releases, (std::vector<jobs::Args>{{"--json", "deinit", "--yes", "--", root.string()}}));

  const fs::path other = make_book("另一本");
  open_and_wait(other);
  // The delay keeps the first release running long enough for the second attempt below to meet it.
  // After it the companion reports an error and exits with 1.
  script(R"([{"match":["--json","deinit"],"delay_ms":400,"stderr":"{\"error\":{\"message\":\"磁盘满了\"}}","exit":1}])");
  app.library().open_deinit_confirm(other.string(), "另一本");
  app.library().confirm_deinit();
  EXPECT_EQ(app.session().project(), nullptr);
  app.library().open_deinit_confirm(root.string(), "书");
  // Refused because another release is running, even though it concerns a different folder. The
  // refusal leaves the confirmation open, so the test closes it itself.
  app.library().confirm_deinit();
  EXPECT_EQ(toast(), i18n::tr("toast.deinit_running"));
  EXPECT_TRUE(app.library().state().lifecycle.deinit_confirm);
  app.library().close_deinit_confirm();
  // The target is cleared first and the reopening follows, so both are part of the condition.
  wait_for([&] { return !app.library().state().lifecycle.deinit_target && app.session().project() != nullptr; });
  EXPECT_EQ(app.session().state().project_path, other.string());
  EXPECT_TRUE(app.toast().is_error);
  EXPECT_TRUE(fs::exists(other / ".tessomar" / "project.yaml"));
}

TEST_F(Lifecycle, MovingTheLibraryWithAProjectOpenReopensItFromTheNewFolder) {
  const fs::path root = make_book("书");
  make_book("另一本");
  open_and_wait(root);
  app.shell().show(Screen::studio);
  // Only the existing parent can be made canonical, as the new folder isn't there yet. It is
  // needed because the target is compared with paths the application reports, and a temporary
  // folder may be reached through a link.
  const fs::path target = fs::canonical(env.tmp.path()) / "新库";
  app.library().start_storage_migration(target.string());
  // The screen change and the closing of the project happen within the call itself, before any
  // file is moved in the background.
  EXPECT_EQ(app.shell().state().screen, Screen::projects);
  EXPECT_EQ(app.session().project(), nullptr);
  // Drawn without running the event loop, so a quick move cannot finish before the checks below.
  window.root().pass(app);
  EXPECT_TRUE(find<QWidget>("storage-move-box")->isVisible());
  // Nothing opens and no screen switch happens while the library moves.
  app.session().open_project_async(root.string(), AfterOpen::stay());
  // The attempt to open is turned away with a toast. The repeated start below doesn't disturb the
  // move either: it still ends with both projects at the target.
  EXPECT_EQ(toast(), i18n::tr("toast.migrating_storage"));
  app.library().start_storage_migration(target.string());
  wait_for([&] { return !app.library().state().lifecycle.storage_migrating && !app.session().state().opening_path; });
  // The move remembers where it started from: the screen goes back to the studio and the project
  // reopens under its old folder name inside the new library.
  EXPECT_EQ(app.shell().state().screen, Screen::studio);
  ASSERT_NE(app.session().project(), nullptr) << toast();
  EXPECT_EQ(fs::path(app.session().state().project_path), target / root.filename());
  EXPECT_FALSE(fs::exists(root));
  // Both projects are counted, the open one and the other. The recorded toast is read because the
  // reopening takes time, during which the current one may end.
  EXPECT_EQ(last_shown(), i18n::trf("toast.storage_migrated", {{"n", "2"}, {"dst", target.string()}}));
  EXPECT_EQ(app.settings().state().projects_dir_shown, target.string());
  EXPECT_TRUE(app.settings().state().projects_dir_custom);
}

// Covers two moves that come to nothing: one dismissed at the picker, which is silent, and one
// cancelled, which is told by a toast.
TEST_F(Lifecycle, ACancelledMoveChangesNothingAndADismissedPickerSaysNothing) {
  const fs::path root = make_book("书");
  open_and_wait(root);
  const fs::path before = tessomar_workspace::location::projects_dir();
  const fs::path target = fs::canonical(env.tmp.path()) / "新库";
  // Created beforehand, so the check at the end can tell that nothing was copied into it.
  fs::create_directories(target);
  app.library().pick_one_folder = [](QWidget*) { return std::optional<std::vector<std::string>>(); };
  // Without a path the move asks the picker; with one, as in the test before, it starts directly.
  app.library().start_storage_migration(std::nullopt);
  wait_for([&] { return !app.library().state().lifecycle.storage_migrating; });
  EXPECT_FALSE(app.toast().text);
  EXPECT_NE(app.session().project(), nullptr);

  // The author cancels before the first copy: the picker's answer arrives with the cancel set.
  app.library().pick_one_folder = [&](QWidget*) {
    app.library().cancel_storage_migration();
    return std::optional(std::vector<std::string>{target.string()});
  };
  app.library().start_storage_migration(std::nullopt);
  wait_for([&] { return !app.library().state().lifecycle.storage_migrating && !app.session().state().opening_path; });
  EXPECT_EQ(last_shown(), i18n::tr("toast.storage_cancelled"));
  // A cancel must leave all of this as it was: the stored library folder, the project's files, the
  // empty target and the project that was open.
  EXPECT_EQ(tessomar_workspace::location::projects_dir(), before);
  EXPECT_TRUE(fs::exists(root / ".tessomar" / "project.yaml"));
  EXPECT_TRUE(fs::is_empty(target));
  ASSERT_NE(app.session().project(), nullptr);
  EXPECT_EQ(app.session().state().project_path, root.string());
}

// The busy states are set by hand with no job behind them, so each refusal can be checked at once
// and without waiting.
TEST_F(Lifecycle, LongActionsOnOneFolderExcludeEachOther) {
  const fs::path root = make_book("书");
  tsm_desktop_test::state_of(app.library()).lifecycle.import_busy = true;
  tsm_desktop_test::state_of(app.library()).lifecycle.import_target = root.string();
  // Refused at the start because an import is running, so the migrating flag is not even set.
  app.library().start_storage_migration(std::nullopt);
  EXPECT_FALSE(app.library().state().lifecycle.storage_migrating);
  EXPECT_EQ(toast(), i18n::tr("cmdk.import_busy"));
  app.library().open_deinit_confirm(root.string(), "书");
  // The folder to release is the one receiving the import, so the release is refused and no target
  // is noted.
  app.library().confirm_deinit();
  EXPECT_EQ(toast(), i18n::tr("toast.import_in_progress"));
  EXPECT_FALSE(app.library().state().lifecycle.deinit_target);
  tsm_desktop_test::state_of(app.library()).lifecycle.import_busy = false;
  tsm_desktop_test::state_of(app.library()).lifecycle.import_target.reset();
  app.library().close_deinit_confirm();

  // The other direction: while the library moves, an import is refused before it marks itself
  // busy.
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  app.library().open_import_picker();
  EXPECT_FALSE(app.library().state().lifecycle.import_busy);
  EXPECT_EQ(toast(), i18n::tr("toast.migrating_storage"));
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
}

// The dialogs built on the lifecycle frame keep their heading and buttons in view and whole on a
// short window: at the window's smallest each shows whole; lower still the body scrolls inside the
// box, every row at its full height, and its last row can be scrolled to.
TEST_F(Lifecycle, OnAShortWindowTheDialogsBodiesScrollBetweenHeadingAndButtons) {
  // Several formats, placeholders and the limit flag together give the confirmation both of its
  // warnings as well as the summary.
  session::Precheck precheck;
  precheck.files = 128;
  precheck.folders = 9;
  precheck.formats = {{"md", 112}, {"txt", 14}, {"typ", 2}};
  precheck.cloud_placeholders = 6;
  precheck.over_limit = true;
  // Names the widgets of one dialog by their object names; `show` sets or clears the state that
  // makes the dialog appear.
  struct Case {
    const char* what;
    const char* box;
    const char* body;
    std::vector<const char*> buttons;
    std::function<void(bool)> show;
  };
  const std::vector<Case> cases = {
      {"stop-backup confirmation", "sync-stop-box", "sync-stop-body", {"sync.stop_cancel", "sync.turn_off_confirm"},
       [&](bool on) { tsm_desktop_test::state_of(app.cloud()).stop_dialog_open = on; }},
      {"adoption confirmation", "init-box-a", "init-body", {"init.cancel", "init.confirm"},
       [&](bool on) {
         auto& confirm = tsm_desktop_test::state_of(app.library()).lifecycle.init_confirm;
         if (on) {
           confirm = InitConfirm{"/home/amy/\u5199\u4f5c/\u96fe\u4e2d\u706f\u5854", precheck};
         } else {
           confirm.reset();
         }
       }},
      {"release confirmation", "init-box-c", "deinit-body", {"deinit.cancel", "deinit-confirm"},
       [&](bool on) {
         auto& confirm = tsm_desktop_test::state_of(app.library()).lifecycle.deinit_confirm;
         if (on) {
           confirm = std::pair{std::string("/home/amy/\u957f\u6cb3"), std::string("\u957f\u6cb3")};
         } else {
           confirm.reset();
         }
       }},
  };
  // Checks that the box lies inside the window, in the window's own coordinates, and that each
  // button is drawn whole, for which `drawn_whole` gives an empty string. An ASSERT in here leaves
  // only this lambda, so the caller tests its own pointers again.
  const auto in_view = [&](const Case& c, const QSize& size) {
    QWidget* box = find(c.box);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(QRect(box->mapTo(&window, QPoint(0, 0)), box->size())));
    for (const char* id : c.buttons) {
      QWidget* button = find(id);
      ASSERT_NE(button, nullptr) << id;
      EXPECT_EQ(tsm_desktop_test::drawn_whole(button), "") << id;
    }
  };
  for (const bool en : {false, true}) {
    i18n::EN = en;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (en ? " in English" : " in Chinese"));
      c.show(true);
      // The window's smallest: everything whole, nothing to scroll.
      window.resize(tessomar_desktop::kWindowMinWidth, tessomar_desktop::kWindowMinHeight);
      pass();
      pass();
      in_view(c, window.size());
      auto* body = find<QScrollArea>(c.body);
      ASSERT_NE(body, nullptr);
      // A scroll range of 0 means the content fits its view.
      EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);

      // Lower than the window allows: the body scrolls, its rows keep their height.
      window.setMinimumSize(0, 0);
      window.resize(tessomar_desktop::kWindowMinWidth, 200);
      pass();
      pass();
      in_view(c, window.size());
      EXPECT_GT(body->verticalScrollBar()->maximum(), 0);
      QWidget* last = nullptr;
      // Only direct children are rows; the widgets inside a row are not measured on their own.
      for (QWidget* row : body->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!row->isVisible()) continue;
        // A row with wrapped text needs a height that depends on its width, so its size hint alone
        // would mislead. The wanted height is then capped by the row's maximum: a row wanting 40
        // but limited to 20 has to reach only 20.
        const int wanted = row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->sizeHint().height();
        EXPECT_GE(row->height(), std::min(wanted, row->maximumHeight())) << row->objectName().toStdString();
        // The last row is the lowest one by position, since the order of the children need not be
        // their order on screen.
        if (last == nullptr || row->y() > last->y()) last = row;
      }
      ASSERT_NE(last, nullptr);
      // With margins of 0 the body scrolls just far enough to show the row, which must then be
      // drawn whole.
      body->ensureWidgetVisible(last, 0, 0);
      EXPECT_EQ(tsm_desktop_test::drawn_whole(last), "");
      // Takes the dialog away and restores the minimum and the usual size, so the next case starts
      // from the same window and no second dialog lies over it.
      c.show(false);
      window.setMinimumSize(tessomar_desktop::kWindowMinWidth, tessomar_desktop::kWindowMinHeight);
      window.resize(1100, 800);
      pass();
    }
  }
  // The flag is global and outlives this test, while other tests here compare English texts.
  i18n::EN = true;
}

TEST_F(Lifecycle, ThePickersUseOnlyACanonicalFolder) {
  // The path goes into the folder and out again, so its canonical form is the temporary folder
  // itself. The folder is created on the next line because a canonical path can only be found for
  // something that exists.
  const fs::path chosen = env.tmp / "导出" / "..";
  fs::create_directories(env.tmp / "导出");
  app.library().pick_one_folder = [&](QWidget*) { return std::optional(std::vector<std::string>{chosen.string()}); };
  app.library().pick_export_dir();
  wait_for([&] { return app.toast().text.has_value(); });
  const std::string canonical = fs::canonical(env.tmp.path()).string();
  EXPECT_EQ(toast(), i18n::trf("toast.export_dir_set", {{"p", canonical}}));
  // The resolved path is what gets stored, not the spelling the picker returned.
  EXPECT_EQ(tessomar_workspace::pref_get("export_dir"), canonical);

  app.dismiss_toast();
  // Set by hand as a marker: a refused choice must leave it, and an accepted one must clear it.
  tsm_desktop_test::state_of(app.exports()).dialog.dir_hung = std::pair{canonical, Instant{}};
  // A relative path is not accepted: no folder is noted for this one export.
  app.library().pick_one_folder = [&](QWidget*) { return std::optional(std::vector<std::string>{"relative/place"}); };
  app.library().pick_export_dir_once();
  QApplication::processEvents();
  EXPECT_FALSE(app.exports().dialog().dir_once);
  EXPECT_TRUE(app.exports().dialog().dir_hung);
  app.library().pick_one_folder = [&](QWidget*) { return std::optional(std::vector<std::string>{(env.tmp / "导出").string()}); };
  app.library().pick_export_dir_once();
  // The choice for one export is kept in the dialog's state only. It shows no toast, and the
  // stored preference still holds the folder chosen at the start.
  wait_for([&] { return app.exports().dialog().dir_once.has_value(); });
  EXPECT_FALSE(app.exports().dialog().dir_hung);
  EXPECT_FALSE(app.toast().text);
  EXPECT_EQ(tessomar_workspace::pref_get("export_dir"), canonical);
}

}  // namespace
}  // namespace tessomar_desktop
