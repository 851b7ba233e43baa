// The open project kept in step with its folder: changes made by other programs reach the card
// list and the editor after the pump's rescan; the watch's own misses bring one full rescan.

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <sys/inotify.h>

#include "common/fs.h"
#include "common/tests/support.h"
#include "desktop/pool/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/session/tests/session_fixture.h"
#include "desktop/studio/studio.h"
#include "platform/watch.h"
#include "project/snapshot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessomar_desktop::AfterOpen;
using tessomar_desktop::Instant;
using tessomar_desktop::SaveState;

struct WatchTest : tsm_session_test::SessionTest {
  Instant now = std::chrono::steady_clock::now();
  fs::path root;

  WatchTest() {
    app.session().watch_clock = [this] { return now; };
    // Typing must not save by itself here: the tests decide what reaches the disk.
    app.save().autosave_timer = [](int, std::function<void()>) {};
  }

  void open_book() {
    root = make_book("书");
    open_and_wait(root, AfterOpen::stay());
    ASSERT_TRUE(app.session().state().watch.watcher.has_value());
  }

  bool flag_raised() {
    return QTest::qWaitFor([&] { return app.session().state().watch.watcher && app.session().state().watch.watcher->changed(); }, 20000);
  }

  // The pump's next tick a spacing later, and the rescan it starts taken in.
  void pump() {
    ASSERT_TRUE(flag_raised());
    now += 2s;
    app.session().watch_tick();
    ASSERT_TRUE(app.session().state().watch.rescan_running.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().watch.rescan_running; }, 10000));
  }

  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& c : app.session().state().list) out.push_back(c.title);
    std::sort(out.begin(), out.end());
    return out;
  }
  bool has(const std::string& title) const {
    const auto t = titles();
    return std::find(t.begin(), t.end(), title) != t.end();
  }
};

TEST_F(WatchTest, ChangesByAnotherProgramReachTheCardList) {
  open_book();
  // Another process adds a card.
  ASSERT_EQ(std::system(("printf '戊的正文\\n' > '" + (root / "戊.md").string() + "'").c_str()), 0);
  pump();
  EXPECT_TRUE(has("戊"));

  // A new folder with a card in it.
  fs::create_directories(root / "卷三" / "节");
  tsm_test::write_file(root / "卷三" / "节" / "己.md", "己的正文\n");
  pump();
  EXPECT_TRUE(has("己"));

  // A card deleted, one moved out of the project, one moved in from outside.
  fs::remove(root / "卷二" / "丁.md");
  fs::rename(root / "卷一" / "丙.md", env.tmp / "丙.md");
  tsm_test::write_file(env.tmp / "庚.md", "庚的正文\n");
  fs::rename(env.tmp / "庚.md", root / "庚.md");
  pump();
  EXPECT_FALSE(has("丁"));
  EXPECT_FALSE(has("丙"));
  EXPECT_TRUE(has("庚"));

  // A changed card's text is taken in.
  tsm_test::write_file(root / "甲.md", "甲的新正文\n");
  pump();
  EXPECT_EQ(app.session().text_of(*app.session().card(id("甲"))), "甲的新正文\n");
}

TEST_F(WatchTest, RecordsOfTheProjectRaiseNothing) {
  open_book();
  tsm_test::write_file(root / ".tessomar" / "note.txt", "x");
  fs::create_directories(root / ".tessomar" / "sub");
  // The kernel queues a watch's events before the change returns, so one pass of the event loop
  // reads whatever these raised.
  QCoreApplication::processEvents();
  EXPECT_FALSE(app.session().state().watch.watcher->changed());
  now += 2s;
  app.session().watch_tick();
  EXPECT_FALSE(app.session().state().watch.rescan_running.has_value());
}

TEST_F(WatchTest, TheEditorFollowsItsCardsFile) {
  open_book();
  ASSERT_TRUE(app.studio().select(id("甲")));
  // Clean: the new text appears.
  tsm_test::write_file(root / "甲.md", "别处改的\n");
  pump();
  EXPECT_EQ(app.editor()->text(), "别处改的\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);

  // Dirty: the editor keeps its text and the disk's text waits in the conflict.
  app.editor()->set_text("我没存的字");
  app.save().on_editor_changed();
  ASSERT_TRUE(app.save().state().dirty);
  tsm_test::write_file(root / "甲.md", "又改了\n");
  pump();
  EXPECT_EQ(app.editor()->text(), "我没存的字");
  EXPECT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
  EXPECT_EQ(app.save().state().conflict_disk_text, std::optional<std::string>("又改了\n"));
}

TEST_F(WatchTest, OutsideDeleteOfTheEditedCardKeepsUnsavedText) {
  open_book();
  ASSERT_TRUE(app.studio().select(id("乙")));
  app.editor()->set_text("乙的正文\n写了一半没存");
  app.save().on_editor_changed();
  fs::remove(root / "卷一" / "乙.md");
  pump();
  EXPECT_FALSE(has("乙"));
  EXPECT_FALSE(app.save().state().editing_id.has_value());
  ASSERT_TRUE(fs::exists(env.tmp / "root" / "recovery"));
  std::string kept;
  for (const auto& e : fs::directory_iterator(env.tmp / "root" / "recovery")) kept = *tessomar_common::read_whole(e.path());
  EXPECT_EQ(kept, "乙的正文\n写了一半没存");
  EXPECT_NE(app.toast().text.value_or("").find("recovery"), std::string::npos);

  // A clean editor is simply closed.
  ASSERT_TRUE(app.studio().select(id("甲")));
  fs::remove(root / "甲.md");
  pump();
  EXPECT_FALSE(app.save().state().editing_id.has_value());
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("toast.card_deleted_exit"));
}

TEST_F(WatchTest, AWatchThatMissedEventsAsksOneFullRescanAndLogsOnce) {
  // Every folder below the root hits the watch limit.
  platform::watch_hooks().add_watch = [this](int fd, const char* path, std::uint32_t mask) {
    if (fs::path(path) != root) {
      errno = ENOSPC;
      return -1;
    }
    return ::inotify_add_watch(fd, path, mask);
  };
  root = make_book("书");
  open_and_wait(root, AfterOpen::stay());
  platform::watch_hooks().add_watch = nullptr;
  ASSERT_TRUE(app.session().state().watch.watcher.has_value());
  // Changed behind the known sizes and times: only a full rescan reads it again.
  const auto mtime = fs::last_write_time(root / "卷一" / "乙.md");
  tsm_test::write_file(root / "卷一" / "乙.md", "乙改过了\n");
  fs::last_write_time(root / "卷一" / "乙.md", mtime);
  pump();
  EXPECT_EQ(app.session().text_of(*app.session().card(id("乙"))), "乙改过了\n");
  EXPECT_FALSE(app.session().state().watch.full_rescan_due);
  const auto log = tessomar_common::read_whole(env.tmp / "root" / "logs" / "watch.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("max_user_watches"), std::string::npos);
  EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 1);
}

TEST_F(WatchTest, StaleResultsChangeNothing) {
  open_book();
  tsm_test::write_file(root / "戊.md", "戊的正文\n");
  auto snapshot = tessomar_project::scan_fs(root, {});
  ASSERT_TRUE(snapshot);
  snapshot->generation = app.session().project()->local_changes();
  ASSERT_TRUE(app.session().rescan_project(false));
  const auto older = app.session().state().watch.generation;
  ASSERT_TRUE(app.session().rescan_project(false));
  app.session().take_rescan_result(older, false, std::move(snapshot));
  EXPECT_FALSE(has("戊"));
  EXPECT_TRUE(app.session().state().watch.rescan_running.has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().watch.rescan_running; }, 10000));
  EXPECT_TRUE(has("戊"));
}

TEST_F(WatchTest, ActivationAndRefresh) {
  open_book();
  app.session().on_window_activated();
  ASSERT_TRUE(app.session().state().watch.rescan_running.has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().watch.rescan_running; }, 10000));
  // Less than 1.5 s after the previous start: an activation starts nothing.
  now += 1s;
  app.session().on_window_activated();
  EXPECT_FALSE(app.session().state().watch.rescan_running.has_value());
  // The author's refresh starts at once and says so; with the folder gone it says that instead.
  app.session().refresh_tree();
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("toast.tree_refreshed"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().watch.rescan_running; }, 10000));
  fs::rename(root, env.tmp / "别处");
  app.session().refresh_tree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.session().state().watch.rescan_running; }, 10000));
  EXPECT_EQ(app.toast().text.value_or(""), i18n::tr("toast.project_root_gone"));
  EXPECT_EQ(app.session().state().list.size(), 6u);
}

TEST_F(WatchTest, InstallKeepsTheWatcherOfTheSameRootAndUnloadDropsIt) {
  open_book();
  const auto gen = app.session().state().watch.generation;
  open_and_wait(root, AfterOpen::stay());
  ASSERT_TRUE(app.session().state().watch.watcher.has_value());
  EXPECT_TRUE(app.session().state().watch.watcher->watches(root));
  EXPECT_GT(app.session().state().watch.generation, gen);
  app.session().unload();
  EXPECT_FALSE(app.session().state().watch.watcher.has_value());
  tessomar_desktop::work_pool().waitForDone();
}

}  // namespace
