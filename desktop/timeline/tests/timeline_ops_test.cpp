// The timeline's operations in the window against the stand-in companion's real timeline: switching
// it on, keeping and restoring moments, the checkpoints' queue per project and their timing.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "desktop/account/account.h"
#include "desktop/library/library.h"
#include "desktop/save/save.h"
#include "desktop/session/session.h"
#include "desktop/studio/studio.h"
#include "desktop/tests/state_access.h"
#include "desktop/timeline/overlays.h"
#include "desktop/timeline/timeline.h"
#include "desktop/components/click_label.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/timeline/tests/timeline_fixture.h"
#include "desktop/timeline/timeline_answers.h"
#include "desktop/main/quit_gate.h"

namespace {

using namespace tsm_timeline_test;
using namespace std::chrono_literals;

void click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton);
}

// Every path below `dir`, relative to it, in order.
std::vector<std::string> names_below(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(TimelineTest, ARefreshWithoutAProjectClearsTheStateAndAsksNothing) {
  tsm_desktop_test::state_of(app.timeline()).on = true;
  tsm_desktop_test::state_of(app.timeline()).needs_consent = true;
  tsm_desktop_test::state_of(app.timeline()).moments = {{"a", "m", 1, true}};
  tsm_desktop_test::state_of(app.timeline()).truncated = true;
  app.timeline().refresh();
  EXPECT_EQ(app.timeline().state().on, std::nullopt);
  EXPECT_FALSE(app.timeline().state().needs_consent);
  EXPECT_TRUE(app.timeline().state().moments.empty());
  EXPECT_FALSE(app.timeline().state().truncated);
  EXPECT_EQ(app.timeline().state().refresh_generation, 0u);
}

TEST_F(TimelineTest, TurnOnKeepAndRestoreThroughThePanel) {
  open_and_wait(make_book("书").string());
  ASSERT_TRUE(app.studio().select(id("甲")));
  click(find("aid-history"));
  wait_for([&] { return app.timeline().state().on == false; });
  pass();
  // A second press while the switch-on runs sends nothing more.
  click(find("timeline-enable"));
  app.timeline().enable(false);
  EXPECT_TRUE(app.timeline().enabling_now());
  wait_for([&] { return app.timeline().state().on == true; });
  EXPECT_EQ(logged("enable").size(), 1u);

  app.timeline().moment_note_input()->set_text("  第一稿\u3000");
  pass();
  click(find("timeline-keep-now"));
  settle();
  wait_for([&] { return app.timeline().state().moments.size() == 1; });
  EXPECT_EQ(app.timeline().state().moments[0].message, "第一稿");
  EXPECT_TRUE(app.timeline().state().moments[0].explicit_moment);
  EXPECT_EQ(app.timeline().moment_note_input()->text(), "");

  // Unsaved text is written first and kept as a moment by the restore before the old text returns.
  app.editor()->replace_all_as_one_edit("第二版的正文\n");
  pass();
  click(find("rev-do0"));
  wait_for([&] { return app.toast().text == std::string(i18n::tr("timeline.reverted")); });
  EXPECT_EQ(app.editor()->text(), "甲的正文\n");
  EXPECT_EQ(tsm_test::read_file(app.session().project()->root() / "甲.md"), "甲的正文\n");
  EXPECT_EQ(app.save().state().save_state, SaveState::clean);
  wait_for([&] { return app.timeline().state().moments.size() == 2; });

  // The moment the restore kept brings the newer text back.
  pass();
  click(find("rev-do0"));
  wait_for([&] { return app.editor()->text() == "第二版的正文\n"; });
  // The editor's baseline is the restored file: the next save goes through.
  app.editor()->replace_all_as_one_edit("第三版\n");
  EXPECT_TRUE(app.save().ensure_saved());
  EXPECT_EQ(tsm_test::read_file(app.session().project()->root() / "甲.md"), "第三版\n");
}

// A history the companion cannot open is set aside and started anew: the window tells it once, in
// its own language, and the author's next checkpoint is kept in the new history.
TEST_F(TimelineTest, AHistorySetAsideIsToldOnceAndTheNextCheckpointIsKept) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Chinese");
    i18n::EN.store(english);
    const fs::path root = make_book(english ? "book" : "书");
    open_with_timeline(root);
    app.timeline().save_moment();
    settle();
    wait_for([&] { return app.timeline().state().moments.size() == 1; });
    tsm_test::write_file(root / ".tessomar" / "history" / "config", "[core\n\tbare = \n");
    app.timeline().refresh();
    std::vector<std::string> aside;
    wait_for([&] {
      aside.clear();
      for (const auto& e : fs::directory_iterator(root / ".tessomar"))
        if (e.path().filename().string().starts_with("history-damaged-")) aside.push_back(e.path().filename().string());
      return aside.size() == 1 && app.toast().text == timeline::tell_set_aside(".tessomar/" + aside[0]);
    });
    EXPECT_NE(app.toast().text->find(english ? "couldn't be opened" : "打不开了"), std::string::npos) << *app.toast().text;
    wait_for([&] { return app.timeline().state().on == true && app.timeline().state().moments.empty(); });
    app.timeline().moment_note_input()->set_text("重新开始");
    app.timeline().save_moment();
    settle();
    wait_for([&] { return app.timeline().state().moments.size() == 1; });
    EXPECT_EQ(app.timeline().state().moments[0].message, "重新开始");
    EXPECT_EQ(app.toast().text, std::string(i18n::tr("timeline.saved")));
    // Told once: the refreshes and saves after it say nothing more of it.
    app.timeline().refresh();
    settle();
    EXPECT_EQ(app.toast().text, std::string(i18n::tr("timeline.saved")));
  }
  i18n::EN.store(false);
}

// A history behind a link may be a swap that is passing: the companion refuses it and moves
// nothing. The window tells it once, in its own language, naming the place to look at, whichever
// road met it first; the automatic checkpoints that meet it after say nothing more, the author's own
// actions are answered each time; the panel shows why with a retry, which really reads the
// history again and brings its moments back once the way is a folder again.
TEST_F(TimelineTest, AHistoryRefusedForALinkIsToldOnceAndTriedAgainFromThePanel) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Chinese");
    i18n::EN.store(english);
    const fs::path root = make_book(english ? "book" : "书");
    open_with_timeline(root);
    ASSERT_TRUE(app.studio().select(id("甲")));
    app.timeline().save_moment();
    settle();
    wait_for([&] { return app.timeline().state().moments.size() == 1; });
    const std::string first = app.timeline().state().moments[0].id;
    const fs::path history = root / ".tessomar" / "history";
    const fs::path real = root / ".tessomar" / "real-history";
    const fs::path outside = env.tmp / (english ? "outside-en" : "outside-zh");
    fs::rename(history, real);
    fs::copy(real, outside, fs::copy_options::recursive);
    fs::create_directory_symlink(outside, history);
    const HistoryRefusal link{".tessomar/history", HistoryRefusal::Why::link, std::nullopt};
    const std::string told = timeline::tell_refused(link, root_of_open());
    EXPECT_NE(told.find(root_of_open() + "/.tessomar/history"), std::string::npos) << told;
    EXPECT_NE(told.find(english ? "symbolic link" : "符号链接"), std::string::npos) << told;
    EXPECT_NE(told.find(english ? "“Try Again”" : "「再试一次」"), std::string::npos) << told;

    // The first road that meets it tells it: here the panel's reading.
    app.dismiss_toast();
    click(find("aid-history"));
    wait_for([&] { return app.toast().text == told; });
    EXPECT_TRUE(app.toast().is_error);
    pass();
    EXPECT_EQ(find<QLabel>("timeline-explanation")->text().toStdString(), told);
    EXPECT_TRUE(find("timeline-retry")->isVisible());
    EXPECT_EQ(find<QLabel>("timeline-retry")->text().toStdString(), i18n::tr("timeline.retry"));
    EXPECT_FALSE(find("timeline-enable")->isVisible());
    EXPECT_FALSE(find("timeline-keep-now")->isVisible());

    // Automatic checkpoints still try (the swap may pass) and say nothing more of it.
    app.dismiss_toast();
    const std::size_t saves = logged("save").size();
    for (int i = 0; i < 3; ++i) {
      app.timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
      settle();
    }
    EXPECT_EQ(logged("save").size(), saves + 3);
    app.timeline().refresh();
    settle();
    EXPECT_EQ(app.toast().text, std::nullopt);

    // The author's own actions are answered each time, with the same words.
    const std::function<void()> asked[] = {
        [&] { app.timeline().save_moment(); },
        [&] { app.timeline().restore_moment(first); },
        [&] { app.timeline().enable(false); },
        [&] { click(find("timeline-retry")); },
    };
    for (const auto& act : asked) {
      app.dismiss_toast();
      act();
      settle();
      wait_for([&] { return app.toast().text == told; });
    }
    ASSERT_TRUE(app.timeline().state().refused);
    EXPECT_EQ(app.timeline().state().refused->path, link.path);
    EXPECT_EQ(app.timeline().state().refused->why, link.why);
    EXPECT_EQ(names_below(outside), names_below(real)) << "nothing written through the link";
    for (const auto& e : fs::directory_iterator(root / ".tessomar"))
      EXPECT_FALSE(e.path().filename().string().starts_with("history-damaged-")) << "nothing set aside";

    // Once the way is a folder again, the retry reads the same history and the panel shows it.
    fs::remove(history);
    fs::rename(real, history);
    app.dismiss_toast();
    click(find("timeline-retry"));
    settle();
    wait_for([&] { return !app.timeline().state().refused && app.timeline().state().moments.size() == 1; });
    pass();
    EXPECT_FALSE(find("timeline-retry")->isVisible());
    EXPECT_TRUE(find("timeline-keep-now")->isVisible());
    EXPECT_EQ(app.toast().text, std::nullopt);
    app.frame().close_overlay();
  }
  i18n::EN.store(false);
}

// The refusal of an error of the system, met by the migration of old snapshots, is worded around
// its reason in the window's language.
TEST_F(TimelineTest, AHistoryRefusedForAnErrorOfTheSystemIsWordedInTheWindowsLanguage) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Chinese");
    i18n::EN.store(english);
    const fs::path root = make_book(english ? "book" : "书");
    fs::create_directories(root / ".tessomar" / "snapshots");
    const std::string refused =
        R"({"error":{"code":"version.history_refused","message":"这本书的历史现在打不开"},)"
        R"("refused":{"path":".tessomar/history","why":"system","reason":{"key":"error.with_reason","args":{"e":{"key":"error.other"},"reason":{"key":"errno.disk_failed"}}}}})";
    tsm_test::write_file(env.tmp / "script.json",
                         Json::array({{{"match", {"--json", "--project", tessomar_desktop::session::root_key(root), "version", "migrate"}},
                                       {"stdout", {refused}},
                                       {"exit", 1}}})
                             .dump());
    held_script.set("TESSOMAR_STANDIN_SCRIPT", (env.tmp / "script.json").string());
    app.dismiss_toast();
    // The timeline's first reading after the switch-on takes the old snapshots in.
    open_with_timeline(root);
    std::optional<HistoryRefusal> seen;
    wait_for([&] {
      if (app.timeline().state().refused) seen = app.timeline().state().refused;
      return seen.has_value() && app.toast().text.has_value();
    });
    const std::string told = *app.toast().text;
    EXPECT_EQ(told, timeline::tell_refused(*seen, root_of_open()));
    EXPECT_NE(told.find(root_of_open() + "/.tessomar/history"), std::string::npos) << told;
    EXPECT_NE(told.find(english ? "couldn't be read" : "读不了"), std::string::npos) << told;
    EXPECT_EQ(told.find(english ? "读" : "read"), std::string::npos) << told;
    EXPECT_TRUE(app.toast().is_error);
    settle();
    held_script.set("TESSOMAR_STANDIN_SCRIPT", std::nullopt);
    fs::remove_all(root / ".tessomar" / "snapshots");
  }
  i18n::EN.store(false);
}

TEST_F(TimelineTest, AManualCheckpointWithTheTimelineOffOpensThePanelAndSaysSo) {
  open_and_wait(make_book("书").string());
  app.timeline().save_moment();
  settle();
  wait_for([&] { return app.timeline().state().on == false; });
  EXPECT_EQ(app.frame().state().overlay, timeline::kHistory);
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("timeline.save_needs_on")));
}

TEST_F(TimelineTest, AManualCheckpointDuringAStorageMoveSaysWhyAndSendsNothing) {
  open_with_timeline(make_book("书"));
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = true;
  app.timeline().save_moment();
  EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.storage_busy_no_version")));
  EXPECT_TRUE(app.timeline().state().saving.empty());
  tsm_desktop_test::state_of(app.library()).lifecycle.storage_migrating = false;
}

// The book closed while its save runs keeps its own project: its waiting checkpoint goes to it, and
// the next book's save carries none of its cards.
TEST_F(TimelineTest, CheckpointsOfTwoProjectsInFlightNeverCross) {
  const fs::path first = make_book("甲书");
  const fs::path second = make_book("乙书");
  open_with_timeline(second);
  open_with_timeline(first);
  settle();
  const std::size_t earlier = logged("save").size();
  const std::string first_root = root_of_open();
  // The first book's save answers only once the test lets it.
  const fs::path save_may_end = hold_saves_of(first_root);
  ASSERT_TRUE(app.studio().select(id("甲")));
  app.timeline().save_moment();
  // The checkpoint goes once the card's write landed.
  wait_for([&] { return app.timeline().state().saving.contains(first_root); });
  app.editor()->replace_all_as_one_edit("离开前的字\n");
  // Leaving the book while its save runs: the closing checkpoint waits behind it.
  open_and_wait(second.string());
  const bool closing_waits = app.timeline().state().waiting.contains(first_root);
  tsm_test::write_file(save_may_end, "");
  ASSERT_TRUE(closing_waits);
  const std::string second_root = root_of_open();
  app.timeline().enable(false);
  wait_for([&] { return app.timeline().state().on == true; });
  app.timeline().save_moment();
  settle();
  wait_for([&] { return logged("save").size() == earlier + 3; });

  const std::vector<Json> saves = logged("save");
  for (auto call_it = saves.begin() + static_cast<std::ptrdiff_t>(earlier); call_it != saves.end(); ++call_it) {
    const Json& call = *call_it;
    const auto& a = call["args"];
    const bool with_card = a.size() == 9;
    if (a[2] == second_root) {
      EXPECT_FALSE(with_card) << call.dump();
    } else {
      EXPECT_EQ(a[2], first_root) << call.dump();
    }
    if (with_card) {
      EXPECT_EQ(a[5], "-m=合上这本书");
      EXPECT_EQ(a[6], "--path=甲.md");
      EXPECT_EQ(call["stdin"], "离开前的字\n");
    }
  }
}

// Ctrl+S takes the card's text at the key press and writes it in the background; only once that
// write landed does its moment go to the companion. Keys typed meanwhile stay for the next save;
// a quit, another card or another book meanwhile waits for the write, keeps the moment first and
// writes the rest.
TEST_F(TimelineTest, CtrlSWritesTheTextOfTheKeyPressThenKeepsItsMomentAndLeavingWaitsForBoth) {
  // Only the writes the test asks for: no debounced save lands between its steps.
  app.save().autosave_timer = [](int, std::function<void()>) {};
  enum class Then { typing_on, quit, another_card, another_book };
  const fs::path elsewhere = make_book("别的书");
  for (const Then then : {Then::typing_on, Then::quit, Then::another_card, Then::another_book}) {
    const char* names[] = {"typing on", "a quit while it writes", "another card", "another book"};
    SCOPED_TRACE(names[static_cast<int>(then)]);
    const fs::path root = make_book(std::string("书") + std::to_string(static_cast<int>(then)));
    open_with_timeline(root);
    // Opening the card keeps a moment of its own first.
    ASSERT_TRUE(app.studio().select(id("甲")));
    settle();
    const std::string key = root_of_open();
    const std::size_t earlier = logged("save").size();
    QPlainTextEdit* plain = app.editor()->plain_editor();
    plain->moveCursor(QTextCursor::End);
    tsm_desktop_test::type_text(plain, "按下时的字");
    const std::string at_press = app.editor()->text();
    app.timeline().moment_note_input()->set_text("这一刻");
    app.timeline().save_moment();
    // The key returns before anything is written or sent.
    EXPECT_TRUE(app.timeline().state().landing.contains(key));
    EXPECT_FALSE(app.timeline().state().saving.contains(key));
    tsm_desktop_test::type_text(plain, "之后");
    const std::string after = app.editor()->text();
    ASSERT_NE(after, at_press);
    switch (then) {
      case Then::typing_on:
        wait_for([&] { return !app.timeline().state().landing.contains(key); });
        EXPECT_EQ(tsm_test::read_file(root / "甲.md"), at_press + "\n");
        EXPECT_TRUE(app.save().state().dirty) << "the keys after the press wait for the next save";
        break;
      case Then::quit:
        EXPECT_TRUE(tessomar_desktop::saved_for_quit(app));
        break;
      case Then::another_card:
        ASSERT_TRUE(app.studio().select(id("乙")));
        break;
      case Then::another_book:
        open_and_wait(elsewhere.string());
        break;
    }
    EXPECT_FALSE(app.timeline().state().landing.contains(key));
    EXPECT_GT(logged("save").size() + app.timeline().state().saving.count(key), earlier)
        << "the moment went once the write landed";
    settle();
    // The press's moment is the first one sent after it; leaving may keep one of its own after.
    ASSERT_GT(logged("save").size(), earlier);
    EXPECT_EQ(logged("save")[earlier]["args"][5], "-m=这一刻");
    if (then == Then::typing_on) {
      EXPECT_EQ(logged("save").size(), earlier + 1);
      EXPECT_EQ(app.toast().text, std::string(i18n::tr("timeline.saved")));
      ASSERT_TRUE(app.save().ensure_saved());
    }
    EXPECT_EQ(tsm_test::read_file(root / "甲.md"), after + "\n") << "the rest is written by the next save";
  }
}

// Presses while a Ctrl+S is still writing come to one more write and one moment, of the newest
// press's text; a press whose write is refused says why, keeps the text and sends nothing.
TEST_F(TimelineTest, PressesDuringACtrlSComeToOneMomentAndARefusalIsToldWithTheWayOn) {
  app.save().autosave_timer = [](int, std::function<void()>) {};
  const fs::path root = make_book("书");
  open_with_timeline(root);
  ASSERT_TRUE(app.studio().select(id("甲")));
  settle();
  const std::size_t earlier = logged("save").size();
  QPlainTextEdit* plain = app.editor()->plain_editor();
  plain->moveCursor(QTextCursor::End);
  tsm_desktop_test::type_text(plain, "一");
  app.timeline().save_moment();
  tsm_desktop_test::type_text(plain, "二");
  app.timeline().save_moment();
  tsm_desktop_test::type_text(plain, "三");
  const std::string last_press = app.editor()->text();
  app.timeline().moment_note_input()->set_text("最后一次");
  app.timeline().save_moment();
  tsm_desktop_test::type_text(plain, "四");
  settle();
  ASSERT_EQ(logged("save").size(), earlier + 1);
  EXPECT_EQ(logged("save").back()["args"][5], "-m=最后一次");
  EXPECT_EQ(tsm_test::read_file(root / "甲.md"), last_press + "\n");

  for (const bool en : {false, true}) {
    i18n::EN.store(en);
    const std::size_t sent_before = logged("save").size();
    tsm_test::write_file(root / "甲.md", en ? "changed outside\n" : "别处改的\n");
    app.timeline().save_moment();
    settle();
    EXPECT_EQ(app.toast().text, std::string(i18n::tr("toast.file_modified_externally_resolve")));
    EXPECT_EQ(app.save().state().save_state, SaveState::changed_on_disk);
    EXPECT_EQ(logged("save").size(), sent_before) << "no moment of a text that is not on disk";
    EXPECT_EQ(app.editor()->text(), last_press + "四");
    // The banner's keep-mine writes the text; the next press keeps its moment.
    app.save().conflict_keep_mine();
    app.timeline().save_moment();
    settle();
    EXPECT_EQ(tsm_test::read_file(root / "甲.md"), last_press + "四\n");
    EXPECT_EQ(logged("save").size(), sent_before + 1);
  }
  i18n::EN.store(false);
}

// Signing out unloads the book and drops the checkpoint waiting behind its running save: nothing of
// the account left is sent once that save ends.
TEST_F(TimelineTest, SigningOutDropsTheCheckpointWaitingBehindARunningSave) {
  open_with_timeline(make_book("书"));
  settle();
  const std::string root = root_of_open();
  const fs::path save_may_end = hold_saves_of(root);
  ASSERT_TRUE(app.studio().select(id("甲")));
  app.timeline().save_moment();
  wait_for([&] { return app.timeline().state().saving.contains(root); });
  app.timeline().moment_note_input()->set_text("等着的");
  app.timeline().save_moment();
  wait_for([&] { return app.timeline().state().waiting.contains(root); });

  app.account().logout_account();
  wait_for([&] { return app.session().project() == nullptr && !app.account().state().signed_in; });
  const bool dropped = app.timeline().state().waiting.empty();
  tsm_test::write_file(save_may_end, "");
  EXPECT_TRUE(dropped);
  settle();
  for (const Json& call : logged("save")) EXPECT_NE(call["args"][5], "-m=等着的") << call.dump();
}

struct CheckpointTiming : TimelineTest {
  Instant now = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> timers;
  std::string root;

  void SetUp() override {
    app.timeline().clock = [this] { return now; };
    app.timeline().timer = [this](int ms, std::function<void()> fire) {
      EXPECT_EQ(ms, 120'000);
      timers.push_back(std::move(fire));
    };
    open_with_timeline(make_book("书"));
    root = root_of_open();
    ASSERT_TRUE(app.studio().select(id("甲")));
    settle();
    // Each test starts its own span.
    tsm_desktop_test::state_of(app.timeline()).last_saved.reset();
    earlier = logged("save").size();
  }
  std::size_t earlier = 0;
  // Whether the last call sent a save, which is then let finish. A manual one goes once its card's
  // write landed, which is waited for first.
  bool sent() {
    app.save().settle_background_save();
    const bool was = app.timeline().state().saving.contains(root);
    settle();
    return was;
  }
};

TEST_F(CheckpointTiming, PausesAndCardSwitchesKeepSixHundredSecondsAfterTheLastNewMoment) {
  app.timeline().moment_note_input()->set_text("起点");
  app.editor()->replace_all_as_one_edit("甲改了\n");
  app.timeline().save_moment();
  ASSERT_TRUE(sent());
  ASSERT_EQ(app.timeline().state().last_saved, now);
  const Instant saved = now;

  now = saved + 599s;
  ASSERT_TRUE(app.studio().select(id("乙")));
  EXPECT_FALSE(sent());
  app.timeline().auto_checkpoint(CheckpointReason::paused_writing);
  EXPECT_FALSE(sent());
  now = saved + 600s;
  app.editor()->replace_all_as_one_edit("乙改了\n");
  ASSERT_TRUE(app.studio().select(id("丙")));
  EXPECT_TRUE(sent());
  EXPECT_EQ(logged("save").back()["args"][6], "--path=卷一/乙.md");
  EXPECT_EQ(logged("save").back()["stdin"], "乙改了\n");
  // A new span began with that moment; closing the book and an AI edit are never held back.
  EXPECT_EQ(app.timeline().state().last_saved, now);
  app.timeline().auto_checkpoint(CheckpointReason::book_closed);
  EXPECT_TRUE(sent());
  EXPECT_EQ(logged("save").back()["args"][5], "-m=合上这本书");
  app.timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
  EXPECT_TRUE(sent());
}

TEST_F(CheckpointTiming, OnlyTheLastEditsTimerFiresAndOnlyOnTheSameCard) {
  app.timeline().after_editor_edit();
  app.timeline().after_editor_edit();
  ASSERT_EQ(timers.size(), 2u);
  timers[0]();
  EXPECT_FALSE(sent());
  timers[1]();
  EXPECT_TRUE(sent());
  EXPECT_EQ(logged("save").back()["args"][5], "-m=写到这儿");

  // Another card opened before the timer fired: no checkpoint, however long ago the last one was.
  app.timeline().after_editor_edit();
  ASSERT_TRUE(app.studio().select(id("乙")));
  settle();
  now += 1200s;
  timers.back()();
  EXPECT_FALSE(sent());
}

TEST_F(CheckpointTiming, AnAutomaticCheckpointNeverPushesOutAWaitingManualOne) {
  // The first save answers only once the test lets it, so the others wait behind it.
  const fs::path save_may_end = hold_saves_of(root);
  app.timeline().save_moment();
  app.save().settle_background_save();
  ASSERT_TRUE(app.timeline().state().saving.contains(root));
  app.timeline().moment_note_input()->set_text("第二次");
  app.timeline().save_moment();
  app.save().settle_background_save();
  app.timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
  ASSERT_TRUE(app.timeline().state().waiting.contains(root));
  EXPECT_TRUE(app.timeline().state().waiting.at(root).manual);
  EXPECT_EQ(app.timeline().state().waiting.at(root).note, "第二次");
  // Made while the manual one still waits for its card's write, an automatic one waits behind it.
  app.timeline().moment_note_input()->set_text("第三次");
  app.timeline().save_moment();
  app.timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
  EXPECT_TRUE(app.timeline().state().landing.contains(root));
  app.save().settle_background_save();
  EXPECT_EQ(app.timeline().state().waiting.at(root).note, "第三次");
  tsm_test::write_file(save_may_end, "");
  settle();
  wait_for([&] { return logged("save").size() == earlier + 2; });
  EXPECT_EQ(logged("save").back()["args"][5], "-m=第三次");
}

TEST_F(CheckpointTiming, NothingAutomaticIsTakenWhileTheTimelineIsUnknown) {
  tsm_desktop_test::state_of(app.timeline()).on.reset();
  app.timeline().auto_checkpoint(CheckpointReason::before_ai_edit);
  app.timeline().after_editor_edit();
  EXPECT_FALSE(sent());
  EXPECT_TRUE(timers.empty());
}

}  // namespace
