// The save road on a real project in a temporary data root: the debounced autosave on a manual
// clock, failed saves and their retry, conflicts with outside changes and each resolution, a file
// deleted behind the editor, the saves that must finish before the author leaves, and the
// recovery copy of unsaved text whose card vanished.

#include <gtest/gtest.h>

#include "common/ident.h"
#include "desktop/export/exports.h"
#include "desktop/pool/work_pool.h"
#include "desktop/i18n/i18n.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/save/stats.h"
#include "desktop/session/session.h"
#include "desktop/session/tests/session_fixture.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "workspace/journal.h"
#include "workspace/profile.h"

namespace tessomar_desktop {
namespace {

namespace fs = std::filesystem;
using tsm_test::read_file;
using tsm_test::write_file;

struct SaveRoadTest : tsm_session_test::SessionTest {
  struct Due {
    int at;
    std::function<void()> fire;
  };
  int now = 0;
  std::vector<Due> timers;
  fs::path root;
  fs::path jia;

  void SetUp() override {
    i18n::EN = true;
    app.save().autosave_timer = [this](int ms, std::function<void()> fire) { timers.push_back({now + ms, std::move(fire)}); };
    root = make_book("书");
    jia = root / "甲.md";
    open_and_wait(root, AfterOpen::stay());
    ASSERT_TRUE(app.studio().select(id("甲")));
    ASSERT_EQ(app.editor()->text(), "甲的正文\n");
  }
  void TearDown() override { i18n::EN = false; }

  // The author types: the editor's text becomes `text` and its change event runs.
  void type(const std::string& text) {
    app.editor()->set_text(text);
    app.save().on_editor_changed();
  }
  // Moves the manual clock on, firing what falls due, and lets the background write land.
  void advance(int ms) {
    now += ms;
    for (std::size_t i = 0; i < timers.size(); ++i) {
      if (timers[i].at <= now && timers[i].fire) std::exchange(timers[i].fire, nullptr)();
    }
    app.save().settle_background_save();
    tessomar_desktop::work_pool().waitForDone();  // the count of words written today
  }
  std::string toast() const { return app.toast().text.value_or(""); }
  // The journals' folder of the test's profile.
  fs::path journal_folder() const {
    return tessomar_workspace::journal::folder_of(*tessomar_workspace::profile::profile_dir_at(env.tmp / "root"));
  }
  // What the edited card's journal holds once the keeper wrote everything posted; none without one.
  std::optional<std::string> journaled() {
    if (app.save().state().journal) app.save().state().journal->flush();
    const fs::path file = tessomar_workspace::journal::file_of(journal_folder(), {app.session().state().project_path, "甲.md"});
    if (!fs::exists(file)) return std::nullopt;
    auto found = tessomar_workspace::journal::read(file);
    if (!found || !*found) return std::nullopt;
    return (*found)->text;
  }
  void clear_toast() { tsm_desktop_test::toast_of(app).text.reset(); }
};

TEST_F(SaveRoadTest, TenQuickEditsWriteOnce900MsAfterTheLastAndCountTheWords) {
  const auto day_before = stats::today_words();
  for (int i = 1; i <= 10; ++i) {
    type("甲的正文" + std::string(static_cast<std::size_t>(i), 'x'));
    advance(100);
    EXPECT_EQ(read_file(jia), "甲的正文\n") << "written early after edit " << i;
  }
  EXPECT_EQ(app.save().state().save_state, SaveState::unsaved);
  advance(799);  // 899 ms after the last edit
  EXPECT_EQ(read_file(jia), "甲的正文\n");
  advance(1);
  EXPECT_EQ(read_file(jia), "甲的正文xxxxxxxxxx\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
  EXPECT_FALSE(app.save().state().dirty);
  EXPECT_EQ(app.save().state().baseline_sha, tessomar_common::fingerprint_text("甲的正文xxxxxxxxxx\n"));
  EXPECT_EQ(app.session().text_of(*app.session().card(id("甲"))), "甲的正文xxxxxxxxxx\n");
  EXPECT_EQ(stats::today_words(), day_before + 10);
  EXPECT_TRUE(toast().empty());

  // Only trailing white space added: no edit is noticed; leaving the editor normalises it.
  type("甲的正文xxxxxxxxxx \n\n");
  EXPECT_FALSE(app.save().state().dirty);
  app.save().on_editor_blur();
  EXPECT_EQ(app.editor()->text(), "甲的正文xxxxxxxxxx\n");
}

TEST_F(SaveRoadTest, SteadyTypingWithoutAPauseReachesTheDiskEveryTwoSeconds) {
  // A key every 200 ms for 9 s never leaves the 900 ms pause; the first edit after each write
  // starts the 2 s bound.
  std::string typed = "甲的正文";
  std::vector<std::pair<int, std::string>> history;  // when each text was typed
  for (int key = 0; key < 45; ++key) {
    typed += key % 2 == 0 ? "字" : "w";
    type(typed);
    history.emplace_back(now, typed);
    advance(200);
    const std::string on_disk = read_file(jia);
    // Every text typed 2 s ago or earlier is on the disk.
    for (const auto& [at, text] : history) {
      if (at <= now - 2000) {
        EXPECT_TRUE(on_disk.starts_with(text)) << "typed at " << at << ", now " << now;
      }
    }
  }
  EXPECT_EQ(app.save().state().save_state, SaveState::unsaved);
  advance(900);
  EXPECT_EQ(read_file(jia), typed + "\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
}

TEST_F(SaveRoadTest, ADeadlineThatPassesDuringAWriteHasTheRestWrittenRightAfter) {
  type("第一稿");
  now += 900;
  timers.front().fire();  // the write starts in the background
  ASSERT_TRUE(app.save().state().in_flight);
  type("第一稿，接着写");  // arms the next 2 s bound
  now += 2000;
  for (auto& due : timers) {
    if (due.at <= now && due.fire) std::exchange(due.fire, nullptr)();
  }
  EXPECT_TRUE(app.save().state().deadline_passed);
  app.save().settle_background_save();  // the first write lands; what is left is due at once
  EXPECT_EQ(read_file(jia), "第一稿\n");
  advance(0);
  EXPECT_EQ(read_file(jia), "第一稿，接着写\n");
  EXPECT_FALSE(app.save().state().dirty);
}

TEST_F(SaveRoadTest, TheJournalHoldsUnsavedTextUntilACleanSave) {
  type("甲的正文，多写一句。Spring");
  EXPECT_EQ(journaled(), std::nullopt) << "posted once the batch of changes is over";
  advance(100);
  EXPECT_EQ(journaled(), "甲的正文，多写一句。Spring");
  type("甲的正文，多写两句。Spring rain");
  advance(100);
  EXPECT_EQ(journaled(), "甲的正文，多写两句。Spring rain");
  advance(800);  // the pause is over: the card is saved clean and its journal goes
  EXPECT_EQ(read_file(jia), "甲的正文，多写两句。Spring rain\n");
  EXPECT_EQ(journaled(), std::nullopt);
  EXPECT_TRUE(toast().empty());
}

TEST_F(SaveRoadTest, AJournalThatCannotBeWrittenIsToldOnceAndSavingGoesOn) {
  fs::create_directories(journal_folder().parent_path());
  write_file(journal_folder(), "a file where the journals' folder belongs");
  for (int i = 1; i <= 3; ++i) {
    type("甲的正文" + std::string(static_cast<std::size_t>(i), '+'));
    advance(100);
    if (app.save().state().journal) app.save().state().journal->flush();  // the failure is known once the keeper tried
  }
  EXPECT_EQ(toast(), i18n::tr("toast.journal_failed"));
  clear_toast();
  type("甲的正文++++");
  advance(100);
  EXPECT_TRUE(toast().empty()) << "the failure is told once";
  advance(800);
  EXPECT_EQ(read_file(jia), "甲的正文++++\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
}

TEST_F(SaveRoadTest, AnEditIsToldFromTheListedTextWhateverItsLength) {
  struct Case {
    const char* text;
    bool edited;
  };
  // The listed text is "甲的正文\n": lengths differ, a character changes in place, or only trailing
  // white space differs.
  const Case cases[] = {{"甲的正文多", true}, {"甲的正乙\n", true}, {"乙的正文", true}, {"甲的正文\n \n", false}, {"甲的正文", false}};
  for (const Case& c : cases) {
    tsm_desktop_test::state_of(app.save()).dirty = false;
    type(c.text);
    EXPECT_EQ(app.save().state().dirty, c.edited) << c.text;
  }
  // After a save the newly listed text is what an edit is told from.
  type("甲的正文多");
  advance(900);
  ASSERT_EQ(read_file(jia), "甲的正文多\n");
  for (const Case& c : {Case{"甲的正文少", true}, Case{"甲的正文多\n\n", false}}) {
    tsm_desktop_test::state_of(app.save()).dirty = false;
    type(c.text);
    EXPECT_EQ(app.save().state().dirty, c.edited) << c.text;
  }
}

TEST_F(SaveRoadTest, TextTypedWhileTheWriteRunsStaysDirtyAndIsWrittenNext) {
  type("第一稿");
  now += 900;
  timers.front().fire();  // the write starts in the background
  ASSERT_TRUE(app.save().state().in_flight);
  type("第一稿，又多了几个字");
  app.save().settle_background_save();
  EXPECT_EQ(read_file(jia), "第一稿\n");
  EXPECT_TRUE(app.save().state().dirty);
  EXPECT_EQ(app.save().state().save_state, SaveState::unsaved);
  advance(900);
  EXPECT_EQ(read_file(jia), "第一稿，又多了几个字\n");
  EXPECT_FALSE(app.save().state().dirty);
}

TEST_F(SaveRoadTest, AFailingSaveShowsTheFailedStateOnceAndTheRetryWrites) {
  // A folder where the card file was: the file cannot be read, so nothing may be written.
  fs::remove(jia);
  fs::create_directories(jia);
  type("改了");
  advance(900);
  EXPECT_EQ(app.save().state().save_state, SaveState::failed);
  ASSERT_TRUE(app.save().state().save_note.has_value());
  EXPECT_EQ(toast(), i18n::tr("toast.autosave_failed"));
  clear_toast();
  type("改了又改");
  advance(900);
  EXPECT_EQ(app.save().state().save_state, SaveState::failed);
  EXPECT_TRUE(toast().empty()) << "the trouble is told once";
  EXPECT_FALSE(app.save().ensure_saved());
  EXPECT_EQ(toast(), i18n::tr("toast.save_failed_aborted"));

  fs::remove(jia);
  write_file(jia, "甲的正文\n");
  app.save().retry_save();
  EXPECT_EQ(toast(), i18n::tr("toast.saved"));
  EXPECT_EQ(read_file(jia), "改了又改\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
  EXPECT_FALSE(app.save().state().save_note.has_value());
  app.save().retry_save();
  EXPECT_EQ(toast(), i18n::tr("toast.no_need_save"));
}

TEST_F(SaveRoadTest, TheFailedStateSaysWhyInTheAuthorsLanguageNamingTheFile) {
  fs::remove(jia);
  fs::create_directories(jia);
  struct Case {
    bool en;
    std::string note;
  };
  const Case cases[] = {
      {true, "This card isn't a plain file (it's a pipe, device or folder); for safety it isn't read (甲.md)"},
      {false, "这张卡片不是普通文件（是管道、设备或文件夹），为了安全不去读它"},
  };
  for (const Case& c : cases) {
    i18n::EN = c.en;
    type(c.en ? "英文窗口里改的" : "中文窗口里改的");
    advance(900);
    EXPECT_EQ(app.save().state().save_state, SaveState::failed);
    EXPECT_EQ(app.save().state().save_note, c.note);
  }
  // The conflict's "take theirs" over the same unreadable file names it the same way.
  i18n::EN = true;
  app.save().conflict_take_disk();
  EXPECT_EQ(toast(), "Disk version unreadable: This card isn't a plain file (it's a pipe, device or folder); for "
                     "safety it isn't read (甲.md) · try “Keep mine” instead");
}

// A failed write is tried again by itself: once the card can be written again the text reaches it
// without another key.
TEST_F(SaveRoadTest, AFailedWriteIsTriedAgainUntilTheCardCanBeWritten) {
  fs::remove(jia);
  fs::create_directories(jia);
  type("写到一半");
  advance(900);
  ASSERT_EQ(app.save().state().save_state, SaveState::failed);
  advance(2000);
  EXPECT_EQ(app.save().state().save_state, SaveState::failed) << "still failing, still tried";
  // The author's folder is mended behind the window.
  fs::remove(jia);
  write_file(jia, "甲的正文\n");
  advance(2000);
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
  EXPECT_EQ(read_file(jia), "写到一半\n");
}

TEST_F(SaveRoadTest, AnOutsideChangeBecomesAConflictAndEachChoiceKeepsWhatItSays) {
  enum class Choice { disk, mine, both };
  for (Choice choice : {Choice::disk, Choice::mine, Choice::both}) {
    SCOPED_TRACE(static_cast<int>(choice));
    ASSERT_TRUE(app.studio().select(id("甲")));
    write_file(jia, "# 标题\n\n别处改的\n");
    type("我写的");
    advance(900);
    ASSERT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
    EXPECT_EQ(app.save().state().conflict_disk_text, "# 标题\n\n别处改的\n");
    EXPECT_EQ(toast(), i18n::tr("toast.file_modified_externally"));
    clear_toast();
    const std::size_t scheduled = timers.size();
    type("我写的，还在写");
    EXPECT_EQ(timers.size(), scheduled + 1) << "in a conflict only the journal's post is scheduled, no save";
    advance(900);
    EXPECT_TRUE(toast().empty());
    EXPECT_FALSE(app.save().ensure_saved());
    EXPECT_EQ(toast(), i18n::tr("toast.file_modified_externally_resolve"));
    EXPECT_EQ(read_file(jia), "# 标题\n\n别处改的\n");

    switch (choice) {
      case Choice::disk:
        app.save().conflict_take_disk();
        EXPECT_EQ(app.editor()->text(), "# 标题\n\n别处改的\n");
        EXPECT_EQ(read_file(jia), "# 标题\n\n别处改的\n");
        break;
      case Choice::mine:
        app.save().conflict_keep_mine();
        EXPECT_EQ(toast(), i18n::tr("toast.kept_mine_overwrote"));
        EXPECT_EQ(read_file(jia), "我写的，还在写\n");
        break;
      case Choice::both: {
        app.save().conflict_keep_both();
        EXPECT_EQ(app.editor()->text(), "# 标题\n\n别处改的\n");
        EXPECT_EQ(read_file(jia), "# 标题\n\n别处改的\n");
        EXPECT_EQ(read_file(root / "甲 (my version).md"), "我写的，还在写\n");
        EXPECT_EQ(app.session().text_of(*app.session().card(id("甲 (my version)"))), "我写的，还在写\n");
        break;
      }
    }
    EXPECT_EQ(app.save().state().save_state, SaveState::clean);
    EXPECT_FALSE(app.save().state().dirty);
    EXPECT_TRUE(app.save().ensure_saved());
    write_file(jia, "甲的正文\n");
    app.session().reload_with_cards(app.session().project()->list_cards());
  }
}

TEST_F(SaveRoadTest, KeepMineNeverOverwritesAVersionTheAuthorHasNotSeen) {
  write_file(jia, "别处改的\n");
  type("我写的");
  advance(900);
  ASSERT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
  write_file(jia, "别处又改了\n");
  app.save().conflict_keep_mine();
  EXPECT_EQ(toast(), i18n::tr("toast.conflict_changed_again"));
  EXPECT_EQ(read_file(jia), "别处又改了\n");
  EXPECT_EQ(app.save().state().conflict_disk_text, "别处又改了\n");
  app.save().conflict_keep_mine();
  EXPECT_EQ(read_file(jia), "我写的\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
}

TEST_F(SaveRoadTest, AFileDeletedBehindTheEditorIsRebuiltOrLetGo) {
  fs::remove(jia);
  type("还没存的字");
  advance(900);
  ASSERT_EQ(app.save().state().save_state, SaveState::deleted_on_disk);
  EXPECT_EQ(toast(), i18n::tr("toast.file_deleted_externally"));
  EXPECT_FALSE(app.save().ensure_saved());
  EXPECT_EQ(toast(), i18n::tr("toast.file_deleted_externally_resolve"));

  // Rebuilding finds a file put back by hand: it becomes a conflict, not an overwrite.
  write_file(jia, "放回来的\n");
  app.save().recover_missing_file();
  EXPECT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
  EXPECT_EQ(read_file(jia), "放回来的\n");
  fs::remove(jia);
  app.save().conflict_keep_mine();
  EXPECT_EQ(app.save().state().save_state, SaveState::deleted_on_disk);
  EXPECT_EQ(toast(), i18n::tr("toast.conflict_deleted_during"));
  app.save().recover_missing_file();
  EXPECT_EQ(read_file(jia), "还没存的字\n");
  EXPECT_EQ(toast(), i18n::tr("toast.recovered_file"));

  fs::remove(jia);
  type("又写了");
  advance(900);
  ASSERT_EQ(app.save().state().save_state, SaveState::deleted_on_disk);
  app.save().discard_editing();
  EXPECT_FALSE(fs::exists(jia));
  EXPECT_FALSE(app.save().state().editing_id.has_value());
  EXPECT_EQ(app.editor()->text(), "");
}

TEST_F(SaveRoadTest, EnsureSavedRefusesDuringALibraryMoveAndWritesOtherwise) {
  type("搬家时写的");
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  EXPECT_FALSE(app.save().ensure_saved());
  EXPECT_EQ(toast(), i18n::tr("toast.migrating_storage"));
  EXPECT_EQ(read_file(jia), "甲的正文\n");
  EXPECT_TRUE(app.save().state().dirty);
  EXPECT_EQ(std::get<SyncRefusal>(app.save().sync_editor_to_disk(id("甲"))).message, i18n::tr("toast.storage_busy_no_version"));
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
  EXPECT_TRUE(app.save().ensure_saved());
  EXPECT_EQ(read_file(jia), "搬家时写的\n");
  EXPECT_FALSE(app.save().state().dirty);
}

TEST_F(SaveRoadTest, SyncEditorToDiskWritesEvenWhenCleanAndNamesEachRefusal) {
  EXPECT_EQ(std::get<std::string>(app.save().sync_editor_to_disk(id("甲"))), "甲的正文\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
  write_file(jia, "别处改的\n");
  EXPECT_EQ(std::get<SyncRefusal>(app.save().sync_editor_to_disk(id("甲"))).message,
            i18n::tr("toast.file_modified_externally_resolve"));
  EXPECT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
  EXPECT_TRUE(toast().empty());
  app.save().exit_editing();
  EXPECT_EQ(std::get<SyncRefusal>(app.save().sync_editor_to_disk(id("甲"))).message, i18n::tr("toast.no_save_baseline"));
}

TEST_F(SaveRoadTest, UnsavedTextOfACardThatVanishedIsKeptAsARecoveryCopy) {
  type("一大段还没存下来的文字");
  fs::rename(jia, env.tmp / "别处.md");
  ASSERT_TRUE(app.session().project()->reload_local({"甲.md"}));
  app.session().reload();
  EXPECT_FALSE(app.save().state().editing_id.has_value());
  const fs::path folder = env.tmp / "root" / "recovery";
  ASSERT_TRUE(fs::is_directory(folder));
  const auto copy = fs::directory_iterator(folder)->path();
  EXPECT_NE(copy.filename().string().find("甲"), std::string::npos);
  EXPECT_EQ(read_file(copy), "一大段还没存下来的文字");
  EXPECT_NE(toast().find(copy.string()), std::string::npos);

  // A clean editor lets go of its vanished card without a copy.
  ASSERT_TRUE(app.studio().select(id("乙")));
  fs::remove(root / "卷一" / "乙.md");
  ASSERT_TRUE(app.session().project()->reload_local({"卷一/乙.md"}));
  app.session().reload();
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(SaveRoadTest, TheStudioHearsOfEachWriteAndEachLoad) {
  PreviewState& preview = tsm_desktop_test::state_of(app.exports()).preview;
  preview.book_preview_stale = false;
  type("甲的正文，又添一句\n");
  advance(900);
  ASSERT_EQ(app.save().state().save_state, SaveState::clean);
  EXPECT_TRUE(app.exports().preview().book_preview_stale);

  preview.body_preview_open = true;
  preview.front_matter_open = true;
  ASSERT_TRUE(app.studio().select(id("乙")));
  EXPECT_FALSE(app.exports().preview().body_preview_open);
  EXPECT_FALSE(app.exports().preview().front_matter_open);
}

TEST_F(SaveRoadTest, AnUnloadLeavesTheEditorsTextAndDropsTheOffers) {
  type("还没存下来的一句");
  tsm_desktop_test::state_of(app.save()).recovery_offers.push_back(RecoveryOffer{});
  EXPECT_TRUE(app.shell().window_dialog_open());
  app.session().unload();
  EXPECT_EQ(app.editor()->text(), "还没存下来的一句");
  EXPECT_TRUE(app.save().state().dirty);
  EXPECT_TRUE(app.save().state().recovery_offers.empty());
  EXPECT_FALSE(app.shell().window_dialog_open());
}

}  // namespace
}  // namespace tessomar_desktop
