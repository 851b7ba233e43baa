// The save road on a real project in a temporary data root: the debounced autosave on a manual
// clock, failed saves and their retry, conflicts with outside changes and each resolution, a file
// deleted behind the editor, the saves that must finish before the author leaves, and the
// recovery copy of unsaved text whose card vanished.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextCursor>

#include <fcntl.h>

#include <cerrno>
#include <sstream>

#include "common/ident.h"
#include "common/utf8.h"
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
#include "platform/fs.h"
#include "project/body.h"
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

// A drive pulled out while the author types: no write into the project can succeed, so the window
// tells so in its language and offers two ways that can, each performed here: the text saved to a
// folder the author picks (byte for byte, never over a file already there), or the card closed with
// the text kept in the journal and offered back once the folder is back.
TEST_F(SaveRoadTest, AProjectFolderGoneWhileOpenOffersWaysOutThatSucceed) {
  // The folder goes as a pulled drive takes it: everything below it too. A copy brings it back.
  const fs::path away = env.tmp / "拔下的盘";
  auto pull = [&] {
    fs::copy(root, away, fs::copy_options::recursive);
    fs::remove_all(root);
  };
  for (bool en : {true, false}) {
    SCOPED_TRACE(en ? "en" : "zh");
    i18n::EN = en;
    ASSERT_TRUE(app.studio().select(id("甲")));
    const std::string typed = std::string("盘拔掉以后写的字，typed on\n第二行 ") + (en ? "en" : "zh") + "  \n";
    pull();
    type(typed);
    advance(900);
    EXPECT_TRUE(app.save().state().folder_gone);
    EXPECT_EQ(toast(), i18n::tr("toast.folder_gone_typed"));
    EXPECT_EQ(journaled(), typed);

    const fs::path chosen = env.tmp / (en ? "elsewhere" : "别处");
    write_file(chosen / "甲.md", "早就在那里的文件\n");
    std::string label;
    app.session().pick_folder = [&](QWidget*, const std::string& accept) {
      label = accept;
      return std::optional(chosen.string());
    };
    app.save().save_elsewhere();
    EXPECT_EQ(label, i18n::tr("save_elsewhere.prompt"));
    EXPECT_EQ(read_file(chosen / "甲.md"), "早就在那里的文件\n");
    EXPECT_EQ(read_file(chosen / "甲 (2).md"), typed);
    EXPECT_EQ(toast(), i18n::trf("toast.saved_elsewhere", {{"path", (chosen / "甲 (2).md").string()}}));
    EXPECT_FALSE(app.save().state().editing_id.has_value());
    EXPECT_FALSE(app.save().state().dirty);
    fs::rename(away, root);
  }

  // A picked place that is no folder keeps the text where it is.
  ASSERT_TRUE(app.studio().select(id("甲")));
  pull();
  type("关掉之前写的\n");
  advance(900);
  ASSERT_TRUE(app.save().state().folder_gone);
  write_file(env.tmp / "一个文件", "");
  app.session().pick_folder = [&](QWidget*, const std::string&) { return std::optional((env.tmp / "一个文件").string()); };
  app.save().save_elsewhere();
  EXPECT_EQ(app.editor()->text(), "关掉之前写的\n");
  EXPECT_TRUE(app.save().state().dirty);
  EXPECT_NE(toast().find(i18n::trf("toast.save_elsewhere_failed", {{"e", ""}})), std::string::npos);

  app.save().close_keeping_journal();
  EXPECT_EQ(toast(), i18n::tr("toast.kept_in_journal"));
  EXPECT_FALSE(app.save().state().editing_id.has_value());
  EXPECT_EQ(journaled(), "关掉之前写的\n");
  fs::rename(away, root);
  app.save().find_recovery_offers();
  ASSERT_EQ(app.save().state().recovery_offers.size(), 1u);
  EXPECT_EQ(app.save().state().recovery_offers.front().found.text, "关掉之前写的\n");
  EXPECT_EQ(read_file(jia), "甲的正文\n");

  // Once a write reaches the folder again, its going is told anew.
  ASSERT_TRUE(app.studio().select(id("甲")));
  type("回来以后写的\n");
  advance(900);
  EXPECT_EQ(read_file(jia), "回来以后写的\n");
  EXPECT_FALSE(app.save().state().folder_gone);
  clear_toast();
  pull();
  type("又拔掉了\n");
  advance(900);
  EXPECT_TRUE(app.save().state().folder_gone);
  EXPECT_EQ(toast(), i18n::tr("toast.folder_gone_typed"));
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
  EXPECT_EQ(*std::get<std::shared_ptr<const std::string>>(app.save().sync_editor_to_disk(id("甲"))), "甲的正文\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
  write_file(jia, "别处改的\n");
  EXPECT_EQ(std::get<SyncRefusal>(app.save().sync_editor_to_disk(id("甲"))).message,
            i18n::tr("toast.file_modified_externally_resolve"));
  EXPECT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
  EXPECT_TRUE(toast().empty());
  app.save().exit_editing();
  EXPECT_EQ(std::get<SyncRefusal>(app.save().sync_editor_to_disk(id("甲"))).message, i18n::tr("toast.no_save_baseline"));
}

// Keys as the keyboard gives them: each one a change the journal follows.
void press_keys(App& app, const std::string& keys) {
  app.editor()->plain_editor()->textCursor().insertText(QString::fromStdString(keys));
}

// What an asked save told, once it told it: none while it is still to tell.
using Told = std::optional<std::optional<SyncRefusal>>;
bool landed(const Told& told) { return told.has_value() && !told->has_value(); }
SaveLanded telling(Told& told) {
  return [&told](std::optional<SyncRefusal> refused) {
    EXPECT_FALSE(told.has_value()) << "told twice";
    told = std::move(refused);
  };
}

// The save the author asks for takes the text at the ask and writes it in the background; the keys
// typed meanwhile stay unsaved for the next save. Asked while another write runs, it waits behind
// it (the text made up from the journal's changes at the ask, though more changes were posted
// since); a second ask while one waits takes its place and the first is never told.
TEST_F(SaveRoadTest, AnAskedSaveWritesTheTextOfTheAskAfterTheWriteRunningAndKeepsLaterKeys) {
  for (const bool by_changes : {true, false}) {
    SCOPED_TRACE(by_changes ? "the journal follows the changes" : "whole texts put in");
    auto keys = [&](const std::string& typed) {
      if (by_changes) {
        press_keys(app, typed);
      } else {
        type(app.editor()->text() + typed);
      }
    };
    ASSERT_TRUE(app.studio().select(id("乙")));
    ASSERT_TRUE(app.studio().select(id("甲")));
    // Asked with nothing typed, the card is written from its listed text: no journal is started.
    Told clean;
    app.save().save_asked(id("甲"), telling(clean));
    app.save().settle_background_save();
    EXPECT_TRUE(landed(clean));
    if (app.save().state().journal) app.save().state().journal->flush();
    EXPECT_TRUE(!fs::exists(journal_folder()) || fs::is_empty(journal_folder()));
    keys("一");
    advance(100);
    // The debounced save begins and is still running when the author asks.
    now += 900;
    for (Due& due : timers) {
      if (due.at <= now && due.fire) std::exchange(due.fire, nullptr)();
    }
    ASSERT_TRUE(app.save().state().in_flight);
    keys("二");
    const std::string asked = app.editor()->text();
    Told told;
    app.save().save_asked(id("甲"), telling(told));
    EXPECT_TRUE(app.save().state().asked_waiting.has_value());
    keys("三");
    // The journal takes the key typed after the ask before the asked save has its turn.
    now += 100;
    for (Due& due : timers) {
      if (due.at <= now && due.fire) std::exchange(due.fire, nullptr)();
    }
    EXPECT_FALSE(told.has_value()) << "told only once written";
    app.save().settle_background_save();
    EXPECT_TRUE(landed(told));
    EXPECT_EQ(read_file(jia), tessomar_project::canonical(asked));
    EXPECT_TRUE(app.save().state().dirty) << "the key after the ask waits for the next save";
    EXPECT_EQ(app.save().state().save_state, SaveState::unsaved);

    // Three asks at once: the first writes, the third takes the second's place.
    Told first, second, third;
    app.save().save_asked(id("甲"), telling(first));
    keys("四");
    app.save().save_asked(id("甲"), telling(second));
    keys("五");
    const std::string last_asked = app.editor()->text();
    app.save().save_asked(id("甲"), telling(third));
    keys("六");
    app.save().settle_background_save();
    EXPECT_TRUE(landed(first));
    EXPECT_FALSE(second.has_value()) << "its text is in the newer ask's";
    EXPECT_TRUE(landed(third));
    EXPECT_EQ(read_file(jia), tessomar_project::canonical(last_asked));
    advance(900);
    EXPECT_EQ(read_file(jia), tessomar_project::canonical(app.editor()->text()));
    EXPECT_FALSE(app.save().state().dirty);
    type("甲的正文\n");
    advance(900);
  }
}

// Each way an asked save can fail is told in the window's language with what to do about it; the
// text stays in the editor and the journal; a failed write is tried again until it lands.
TEST_F(SaveRoadTest, AnAskedSaveThatCannotWriteSaysWhyAndTheWayOn) {
  const fs::path away = env.tmp / "拔下的盘";
  auto failing_with = [](int error) {
    return [error] {
      platform::fs_hooks().create_at = [error](int dir, const char* name, unsigned mode) {
        if (!std::string_view(name).starts_with("甲.md.")) {
          return ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        }
        errno = error;
        return -1;
      };
    };
  };
  auto unhooked = [] { platform::fs_hooks().create_at = nullptr; };
  // The card as the row found it.
  std::string before;
  struct Row {
    const char* name;
    std::function<void()> break_it;
    std::function<void()> mend_it;
    SaveState state;
    // The message, from the state the save left; none: the reason with the ways on.
    std::function<std::string()> message;
    // Once mended, the save tried again by itself writes the text.
    bool retried;
  };
  auto asked_failed = [this] { return i18n::trf("save.asked_failed", {{"why", *app.save().state().save_note}}); };
  const Row rows[] = {
      {"the disk full", failing_with(ENOSPC), unhooked, SaveState::failed, asked_failed, true},
      {"no permission", failing_with(EACCES), unhooked, SaveState::failed, asked_failed, true},
      {"a read-only disk", failing_with(EROFS), unhooked, SaveState::failed, asked_failed, true},
      {"the disk failing", failing_with(EIO), unhooked, SaveState::failed, asked_failed, true},
      {"a folder where the card was",
       [&] {
         fs::remove(jia);
         fs::create_directories(jia);
       },
       [&] {
         fs::remove(jia);
         write_file(jia, before);
       },
       SaveState::failed, asked_failed, true},
      // The banner's ways out: the disk's version, and the file rebuilt from the editor.
      {"changed outside", [&] { write_file(jia, before + "别处加的一句\n"); }, [&] { app.save().conflict_take_disk(); },
       SaveState::changed_on_disk, [] { return std::string(i18n::tr("toast.file_modified_externally_resolve")); }, false},
      {"deleted outside", [&] { fs::remove(jia); }, [&] { app.save().recover_missing_file(); }, SaveState::deleted_on_disk,
       [] { return std::string(i18n::tr("toast.file_deleted_externally_resolve")); }, false},
      {"the project folder gone",
       [&] {
         fs::copy(root, away, fs::copy_options::recursive);
         fs::remove_all(root);
       },
       [&] { fs::rename(away, root); }, SaveState::deleted_on_disk,
       [] { return std::string(i18n::tr("toast.folder_gone_typed")); }, true},
  };
  for (const Row& row : rows) {
    for (const bool en : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (en ? " (en)" : " (zh)"));
      i18n::EN = en;
      before = read_file(jia);
      const std::string typed = std::string("按下保存时的字 ") + row.name + (en ? " en" : " zh") + "\n";
      type(typed);
      advance(100);
      ASSERT_EQ(journaled(), typed);
      row.break_it();
      Told told;
      app.save().save_asked(id("甲"), telling(told));
      app.save().settle_background_save();
      ASSERT_TRUE(told.has_value());
      ASSERT_TRUE(told->has_value()) << "told as written";
      EXPECT_EQ(app.save().state().save_state, row.state);
      EXPECT_EQ((*told)->message, row.message());
      EXPECT_EQ(app.editor()->text(), typed);
      EXPECT_EQ(journaled(), typed);
      row.mend_it();
      if (row.retried) advance(2000);
      EXPECT_EQ(app.save().state().save_state, SaveState::clean);
      EXPECT_EQ(read_file(jia), app.editor()->text());
    }
  }
  // Refused before anything is taken: the projects folder moving.
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  Told told;
  app.save().save_asked(id("甲"), telling(told));
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
  ASSERT_TRUE(told && *told);
  EXPECT_EQ((*told)->message, i18n::tr("toast.storage_busy_no_version"));
  EXPECT_FALSE(app.save().state().in_flight);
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


// The bytes this process has handed to write() (`wchar`) or taken from read() (`rchar`) so far, by
// the kernel's count.
std::uint64_t bytes_moved(std::string_view which = "wchar:") {
  std::istringstream io(read_file("/proc/self/io"));
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with(which)) return std::stoull(line.substr(which.size()));
  }
  ADD_FAILURE() << "no " << which << " in /proc/self/io";
  return 0;
}
std::uint64_t bytes_written() { return bytes_moved(); }

// A hundred keys typed into a 10 MB card cost the disk their own bytes in the journal and one
// write of the card per save (a pause, or every 2 s of steady typing), and the journal's start
// once; never the card per key.
TEST_F(SaveRoadTest, KeysInALongCardCostTheDiskTheirChangesAndAWriteOfTheCardPerSave) {
  std::string long_text;
  for (int i = 0; long_text.size() < 10'000'000; ++i) {
    long_text += "第" + std::to_string(i) + "段：春眠不觉晓，处处闻啼鸟。Night rain, wind 😀 and falling flowers.\n";
  }
  write_file(jia, long_text);
  open_and_wait(root, AfterOpen::stay());
  ASSERT_TRUE(app.studio().select(id("乙")));
  ASSERT_TRUE(app.studio().select(id("甲")));
  ASSERT_EQ(app.editor()->units(), tessomar_common::utf8::byte_to_utf16(long_text, long_text.size()));
  // The keys below go into the document itself, which holds the whole card once it is all in.
  app.editor()->take_in_rest();
  QPlainTextEdit* plain = app.editor()->plain_editor();
  const double card = static_cast<double>(long_text.size());
  struct Round {
    const char* name;
    int every_ms;
    int pause_after;  // keys; 0: none
    int card_writes;  // the most the round may write the card (saves and journal starts)
  };
  const Round rounds[] = {
      {"a pause after every ten keys", 100, 10, 10 + 1},
      {"steady typing at five keys a second", 200, 0, 100 * 200 / 2000 + 1},
  };
  std::string expected = long_text;
  std::size_t at = expected.size() / 2;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.name);
    const std::uint64_t before = bytes_written();
    QTextCursor caret(plain->document());
    caret.setPosition(static_cast<int>(tessomar_common::utf8::byte_to_utf16(expected, at)));
    plain->setTextCursor(caret);
    for (int key = 1; key <= 100; ++key) {
      const std::string typed = key % 3 == 0 ? "字" : key % 3 == 1 ? "w" : "𠀀";
      plain->textCursor().insertText(QString::fromStdString(typed));
      expected.insert(at, typed);
      at += typed.size();
      advance(r.every_ms);
      if (r.pause_after != 0 && key % r.pause_after == 0) advance(1000);
    }
    advance(1000);
    app.save().state().journal->flush();
    const double written = static_cast<double>(bytes_written() - before);
    EXPECT_FALSE(app.save().state().dirty);
    EXPECT_TRUE(read_file(jia) == expected) << "the card holds every key";
    EXPECT_LE(written, card * r.card_writes + (1 << 20)) << written / card << " cards";
    EXPECT_EQ(journaled(), std::nullopt) << "saved clean";
  }
  // The rescan the last write raises knows the file as the one written and reads nothing back; one
  // changed outside is read.
  const std::uint64_t read_before = bytes_moved("rchar:");
  app.save().after_rescan(false, false);
  EXPECT_LT(bytes_moved("rchar:") - read_before, long_text.size() / 10);
  // So does the session's: the new list takes the card's text over from the old one.
  const std::uint64_t rescan_before = bytes_moved("rchar:");
  ASSERT_TRUE(app.session().rescan_project(false));
  tessomar_desktop::work_pool().waitForDone();
  QCoreApplication::sendPostedEvents();
  EXPECT_LT(bytes_moved("rchar:") - rescan_before, long_text.size() / 10);
  EXPECT_TRUE(app.session().text_of(*app.session().card(id("甲"))) == expected);
  write_file(jia, "别处改的\n");
  app.save().after_rescan(false, false);
  EXPECT_EQ(app.editor()->text(), "别处改的\n");
}

}  // namespace
}  // namespace tessomar_desktop
