// Joining a shared book from the window, against the stand-in companion: links handed over by the
// system, the join dialog, the join shell and its session, the landing, cancelling (from the share
// panel too), recycling and the start-up sweep. The end-to-end join runs the owner's side on a data root of its own, sharing one
// relay folder with the window's.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "common/channel.h"
#include "common/fs.h"
#include "common/tests/support.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/library/library.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/shell/open_urls.h"
#include "desktop/shell/shell.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "workspace/join_shell.h"
#include "workspace/location.h"
#include "workspace/store.h"

namespace tsm_studio_test {
namespace {

using nlohmann::json;
namespace join_shell = tessomar_workspace::join_shell;

const std::string kLink = "tessomar://join/AAAAAAAAAAAAAAAAAAAAAA/BBBBBBBBBBBBBBBBBBBBBB/secret";

struct JoinTest : StudioTest {
  fs::path gate = env.tmp / "gate";

  JoinTest() {
    standin.log();
    standin.set("TESSOMAR_RELAY", std::nullopt);
    app.set_toast_timer([](int, std::function<void()>) {});
    // A loaded machine may take longer than the author's few seconds to start the companion.
    app.rooms().link_check_limit = std::chrono::seconds(60);
    open_urls::forget_pending();
  }
  ~JoinTest() override {
    app.rooms().stop_all_sessions();
    tsm_desktop_test::finish_background_work();
    open_urls::forget_pending();
  }

  rooms::Rooms& rooms() { return app.rooms(); }
  const RoomsState& st() { return app.rooms().state(); }
  // The join shells being recycled, which the library keeps closed meanwhile.
  const std::unordered_set<std::string>& recycling() { return app.library().state().lifecycle.recycling_shells; }
  std::string toast() { return app.toast().text.value_or(""); }
  // `collab link-info` answers `line` (exit `exit`), once `gate` exists when `gated`.
  static json link_info(const json& line, int exit = 0, const std::optional<fs::path>& gated = std::nullopt) {
    json entry = {{"match", {"--json", "collab", "link-info", "-"}}, {"stdout", {line.dump()}}, {"exit", exit}};
    if (gated) entry["delay_until"] = gated->string();
    return entry;
  }
  static json facts() { return {{"room", "ROOM"}, {"relay", "/srv/relay"}, {"self_hosted", true}}; }
  // The join stream: `lines`, once `gate` exists. It answers every call about a project, so a test
  // drops it (`started`) once the stream runs.
  json join_stream(const std::vector<json>& lines) const {
    std::vector<std::string> text;
    for (const json& l : lines) text.push_back(l.dump());
    return {{"match", {"--json", "--project"}}, {"delay_until", gate.string()}, {"stdout", text}, {"hang", true}};
  }
  std::vector<std::vector<std::string>> calls(const std::string& verb) {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(tsm_test::read_file(env.tmp / "calls.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      auto args = json::parse(line)["args"].get<std::vector<std::string>>();
      if (std::find(args.begin(), args.end(), verb) != args.end()) out.push_back(args);
    }
    return out;
  }
  void click(const char* id) {
    QWidget* w = find(id);
    ASSERT_NE(w, nullptr) << id;
    ASSERT_TRUE(w->isVisible()) << id;
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // The dialog opened by hand with `link` typed in.
  void typed(const std::string& link, const std::string& title = {}) {
    rooms().join_from_home();
    app.rooms().join_link_input()->set_text(link);
    app.rooms().join_title_input()->set_text(title);
    pass();
  }
  std::vector<fs::path> shells() { return join_shell::scan_join_shells(); }
  // The scripted join stream has started: later calls get the companion's own answers.
  void started(std::size_t streams = 1) {
    EXPECT_TRUE(wait([&] { return calls("join").size() >= streams; }));
    script(json::array({link_info(facts())}));
  }
  // Confirms a typed link, and waits for the join stream of the one shell it made.
  fs::path joined() {
    const std::size_t before = calls("join").size();
    typed(kLink);
    rooms().confirm_join();
    EXPECT_TRUE(wait([&] { return !st().sessions.empty(); })) << toast();
    started(before + 1);
    return st().sessions.empty() ? fs::path() : fs::path(st().sessions.begin()->first);
  }
};

TEST_F(JoinTest, HandedOverLinksWaitForOverlaysAndAreDroppedWhenShownOrTypedOver) {
  script(json::array({link_info(facts())}));
  // Another dialog is open: the link waits in the queue.
  app.library().new_project_from_home();
  open_urls::enqueue_handed({{open_urls::HandedItem::Kind::link, kLink}});
  app.session().drain_pending();
  EXPECT_FALSE(st().join);
  EXPECT_EQ(open_urls::pending().size(), 1u);
  app.library().close_new_project();
  app.session().drain_pending();
  ASSERT_TRUE(st().join);
  EXPECT_TRUE(st().join->from_link);
  EXPECT_TRUE(st().join->reading);
  EXPECT_EQ(app.rooms().join_link_input()->text(), kLink);
  settle();
  EXPECT_FALSE(st().join->reading);
  EXPECT_EQ(st().join->facts, (rooms::LinkFacts{"ROOM", "/srv/relay", true}));
  // The companion read the link from its standard input, never from its arguments.
  ASSERT_EQ(calls("link-info").size(), 1u);
  EXPECT_EQ(calls("link-info")[0], (std::vector<std::string>{"--json", "collab", "link-info", "-"}));

  // The same link again, while the dialog shows it: dropped, nothing read again.
  const Generation gen = st().join_generation;
  open_urls::enqueue_handed({{open_urls::HandedItem::Kind::link, kLink}});
  app.session().drain_pending();
  settle();
  EXPECT_EQ(st().join_generation, gen);
  EXPECT_TRUE(open_urls::pending().empty());
  EXPECT_EQ(calls("link-info").size(), 1u);

  // The author typed a link of their own: the new one goes with a toast, theirs stays.
  app.rooms().join_link_input()->set_text("tessomar://join/mine");
  rooms().take_link_from_system(kLink + "2");
  EXPECT_EQ(toast(), i18n::tr("join.from_link_kept_yours"));
  EXPECT_EQ(app.rooms().join_link_input()->text(), "tessomar://join/mine");
  EXPECT_EQ(st().join->link, kLink);
  EXPECT_EQ(st().join_generation, gen);
}

TEST_F(JoinTest, LinkFactsAnswersForAnEditedOrBusyDialogAreDropped) {
  const json refused = {{"error", {{"code", "link.truncated"}, {"message", "m"}}}};
  // A refused link shows its problem.
  script(json::array({link_info(refused, 1)}));
  rooms().take_link_from_system(kLink);
  settle();
  EXPECT_EQ(st().join->problem, i18n::Phrase::of("join.err_truncated"));
  EXPECT_FALSE(st().join->facts);

  // One character edited while the facts are read: the answer is dropped and reading stays.
  script(json::array({link_info(facts(), 0, gate)}));
  rooms().take_link_from_system(kLink + "x");
  app.rooms().join_link_input()->set_text(kLink + "y");
  tsm_test::write_file(gate, "");
  settle();
  EXPECT_TRUE(st().join->reading);
  EXPECT_FALSE(st().join->facts);
  EXPECT_FALSE(st().join->problem);
}

TEST_F(JoinTest, TheDialogRefusesABlankLinkAndClosesOnlyFromItsScrimAndCancel) {
  script(json::array({link_info(facts())}));
  typed("   ");
  click("jc-go");
  EXPECT_EQ(st().join->problem, i18n::Phrase::of("join.err_empty"));
  EXPECT_TRUE(calls("link-info").empty());
  pass();
  EXPECT_TRUE(find("jc-problem")->isVisible());
  // A click inside the box keeps the dialog; one on the scrim around it closes it.
  QTest::mouseClick(find("join-box"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(st().join);
  QTest::mouseClick(find("jc-scrim"), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_FALSE(st().join);
  EXPECT_TRUE(app.rooms().join_link_input()->text().empty());
  typed(kLink);
  click("jc-cancel");
  EXPECT_FALSE(st().join);
}

TEST_F(JoinTest, OneConfirmationMakesOneShellAndTheBusyDialogIgnoresMoreClicks) {
  // The check waits on the gate, so the second and third clicks land while it runs.
  script(json::array({link_info(facts(), 0, gate), join_stream({})}));
  typed(kLink, "  \u6211\u7684\u4e66  ");  // 我的书
  click("jc-go");
  pass();
  EXPECT_TRUE(st().join->busy);
  EXPECT_EQ(find<QLabel>("jc-go")->text(), ui::trq("join.checking"));
  click("jc-go");
  rooms().confirm_join();
  tsm_test::write_file(gate, "");
  ASSERT_TRUE(wait([&] { return !st().sessions.empty(); })) << toast();
  started();
  settle();
  EXPECT_EQ(calls("link-info").size(), 1u);
  ASSERT_EQ(shells().size(), 1u);
  EXPECT_EQ(st().sessions.size(), 1u);
  EXPECT_FALSE(st().join);
  EXPECT_EQ(toast(), i18n::tr("join.joining"));
  // The title trimmed, named by the author; the stream got the link on its standard input.
  auto mark = join_shell::decode_mark(tsm_test::read_file(shells()[0] / ".tessomar" / "joining"));
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->title, "\u6211\u7684\u4e66");
  EXPECT_TRUE(mark->named_by_author);
  const auto joins = calls("join");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0], (std::vector<std::string>{"--json", "--project", st().sessions.begin()->first, "collab", "join", "-"}));
}

TEST_F(JoinTest, ClosingTheDialogWhileTheCheckRunsMakesNoShell) {
  script(json::array({link_info(facts(), 0, gate)}));
  typed(kLink);
  rooms().confirm_join();
  click("jc-cancel");
  tsm_test::write_file(gate, "");
  settle();
  EXPECT_TRUE(shells().empty());
  EXPECT_TRUE(st().sessions.empty());
  EXPECT_FALSE(st().join);
}

TEST_F(JoinTest, AStreamThatCannotStartKeepsItsErrorAndTheShellGoes) {
  // The check accepts the link, but a link this long cannot be handed to a stream.
  script(json::array({link_info(facts())}));
  typed(kLink + std::string(tessomar_desktop::jobs::kStreamInputLimit, 'x'));
  rooms().confirm_join();
  ASSERT_TRUE(wait([&] { return !st().join && recycling().empty() && shells().empty(); }));
  settle();
  EXPECT_TRUE(st().sessions.empty());
  EXPECT_EQ(toast(), i18n::tr("join.err_process"));
  EXPECT_TRUE(app.toast().is_error);
}

TEST_F(JoinTest, TheLandingToastDependsOnWhatTheAuthorIsDoing) {
  const fs::path other = make_book("\u522b\u7684");  // 别的
  const struct {
    const char* name;
    int entries;
    int skipped;
    std::function<void(JoinTest&, const fs::path& shell)> stage;
    const char* key;
    bool opens;
  } cases[] = {
      {"nothing going on: the book opens", 2, 0, [](JoinTest&, const fs::path&) {}, "join.landed", true},
      {"the shell is open", 2, 1, [](JoinTest& t, const fs::path& shell) { t.open_and_wait(shell.string()); },
       "join.landed_partial_reopen", false},
      {"writing elsewhere", 3, 0,
       [&other](JoinTest& t, const fs::path&) {
         t.open_and_wait(other.string());
         ASSERT_TRUE(t.app.studio().select(t.id("\u7532")));
       },
       "join.landed_go_open", false},
      {"nothing arrived", 0, 3, [](JoinTest&, const fs::path&) {}, "join.landed_none", false},
  };
  for (const auto& c : cases) {
    fs::remove(gate);
    app.session().unload();
    const json landed = {{"event", "landed"}, {"entries", c.entries}, {"skipped", json::array()}};
    json with_skips = landed;
    for (int i = 0; i < c.skipped; ++i) with_skips["skipped"].push_back("c" + std::to_string(i));
    script(json::array({link_info(facts()), join_stream({{{"event", "key_received"}}, with_skips})}));
    const fs::path shell = joined();
    ASSERT_FALSE(shell.empty()) << c.name;
    c.stage(*this, shell);
    tsm_test::write_file(gate, "");
    const std::string want = i18n::trf(c.key, {{"n", std::to_string(c.entries)}, {"k", std::to_string(c.skipped)}});
    ASSERT_TRUE(wait([&] { return toast() == want; })) << c.name << ": " << toast();
    EXPECT_EQ(app.toast().is_error, c.skipped > 0) << c.name;
    EXPECT_FALSE(rooms().join_awaiting_key(shell.string())) << c.name;
    if (c.opens) {
      ASSERT_TRUE(wait([&] { return app.session().project() != nullptr && !app.session().state().opening_path; })) << c.name;
      EXPECT_TRUE(tessomar_common::same_components(app.session().state().project_path, shell)) << c.name;
    } else if (app.session().project() != nullptr) {
      EXPECT_FALSE(app.session().state().opening_path) << c.name;
    }
    rooms().stop_all_sessions();
    settle();
  }
}

TEST_F(JoinTest, AStreamThatEndsBeforeTheBookArrivedSaysWhyAndRecyclesTheShell) {
  script(json::array({link_info(facts()),
          {{"match", {"--json", "--project"}},
           {"stdout", {json({{"event", "phase"}, {"phase", "stopped"}, {"error", {{"code", "collab.no_relay"}, {"message", "no relay"}}}}).dump()}},
           {"exit", 1}}}));
  typed(kLink);
  rooms().confirm_join();
  // Before the shell is made nothing is held either: the toast is what says the stream has ended.
  const std::string want = i18n::trf("join.shell_trashed", {{"t", std::string(i18n::tr("join.default_title"))}});
  ASSERT_TRUE(wait([&] { return toast() == want; })) << toast();
  settle();
  EXPECT_TRUE(st().sessions.empty());
  EXPECT_TRUE(shells().empty());
  EXPECT_TRUE(recycling().empty());
}

TEST_F(JoinTest, CancellingEndsTheStreamAndRecyclesTheShellOrLeavesItWhenTheChildLingers) {
  script(json::array({link_info(facts()), join_stream({})}));
  // Reaped in time: the shell goes to the recycle bin.
  rooms().cancel_wait = std::chrono::seconds(60);
  fs::path shell = joined();
  tsm_test::write_file(gate, "");
  rooms().cancel_join(shell.string());
  EXPECT_TRUE(st().sessions.empty());
  const std::string trashed = i18n::trf("join.shell_trashed", {{"t", std::string(i18n::tr("join.default_title"))}});
  ASSERT_TRUE(wait([&] { return toast() == trashed && recycling().empty(); })) << toast();
  settle();
  EXPECT_FALSE(fs::exists(shell));

  // A child whose output outlives the wait: the shell stays and may be recycled later.
  const fs::path release = env.tmp / "release";
  json lingering = join_stream({{{"event", "key_received"}}});
  lingering["hold_stdout_until"] = release.string();
  script(json::array({link_info(facts()), lingering}));
  rooms().cancel_wait = std::chrono::milliseconds(300);
  shell = joined();
  // Its line comes once the part that keeps the output open runs.
  ASSERT_TRUE(wait([&] { return !rooms().join_awaiting_key(shell.string()); }));
  rooms().cancel_join(shell.string());
  ASSERT_TRUE(wait([&] { return toast() == i18n::tr("join.cancel_slow"); })) << toast();
  EXPECT_TRUE(fs::exists(shell / ".tessomar" / "joining"));
  EXPECT_TRUE(recycling().empty());
  tsm_test::write_file(release, "");
  // A book with no join stream: nothing happens.
  rooms().cancel_join(shell.string());
  EXPECT_TRUE(fs::exists(shell));
}

TEST_F(JoinTest, TheSharePanelOfAShellOffersTheCancelUntilTheOwnerLetsTheAuthorIn) {
  rooms().cancel_wait = std::chrono::seconds(60);
  // The owner admits the author: the control goes.
  script(json::array({link_info(facts()), join_stream({{{"event", "key_received"}}})}));
  fs::path shell = joined();
  ASSERT_FALSE(shell.empty());
  rooms().open_share(shell.string());
  pass();
  ASSERT_TRUE(find("collab-cancel-join")->isVisible());
  EXPECT_EQ(find<QLabel>("collab-cancel-join")->text(), ui::trq("join.cancel_label"));
  tsm_test::write_file(gate, "");
  ASSERT_TRUE(wait([&] { return !rooms().join_awaiting_key(shell.string()); }));
  pass();
  EXPECT_TRUE(find("share-box")->isVisible());
  EXPECT_FALSE(find("collab-cancel-join")->isVisible());
  rooms().close_share();
  rooms().stop_all_sessions();
  settle();

  // Still waiting: the control ends the session and the shell goes.
  fs::remove(gate);
  script(json::array({link_info(facts()), join_stream({})}));
  shell = joined();
  ASSERT_FALSE(shell.empty());
  rooms().open_share(shell.string());
  pass();
  click("collab-cancel-join");
  EXPECT_EQ(rooms().session(shell.string()), nullptr);
  ASSERT_TRUE(wait([&] { return recycling().empty(); }));
  settle();
  EXPECT_FALSE(fs::exists(shell));
  EXPECT_FALSE(find("collab-cancel-join")->isVisible());
}

TEST_F(JoinTest, AJoinSessionTakesFieldsOfTheWrongTypeAsMissing) {
  script(json::array({link_info(facts()), join_stream({})}));
  const fs::path shell = joined();
  const std::string root = shell.string();
  ASSERT_NE(rooms().session(root), nullptr);
  const std::uint64_t number = rooms().session(root)->number;
  const auto line = [&](const std::string& text) {
    return rooms().apply_session_event(root, number, tessomar_desktop::jobs::StreamEvent::Line(text));
  };
  // Counts that are no counts: nothing arrived.
  EXPECT_FALSE(line(R"({"event":"landed","entries":-3,"skipped":"a"})"));
  EXPECT_EQ(toast(), i18n::trf("join.landed_empty_book", {{"n", "0"}, {"k", "0"}}));
  EXPECT_FALSE(app.toast().is_error);
  // The error rides on any line, with or without an event; a code or message that is no text is
  // none.
  line(R"({"event":"phase","phase":"stopped","error":{"code":"collab.session_active","message":"busy"}})");
  EXPECT_EQ(rooms().session(root)->phase, collab::SessionPhase::stopped);
  ASSERT_TRUE(rooms().session(root)->last_error);
  EXPECT_EQ(rooms().session(root)->last_error->code, "collab.session_active");
  line(R"({"error":{"code":7}})");
  line("not json");
  ASSERT_TRUE(rooms().session(root)->last_error);
  EXPECT_FALSE(rooms().session(root)->last_error->code);
  EXPECT_EQ(rooms().session(root)->last_error->message, "");
  // The join ends without ever reaching the room, with no message to give: the author is told
  // nothing came over, and the shell goes.
  tsm_desktop_test::state_of(rooms()).sessions.begin()->second.job.cancel_and_reap();
  EXPECT_TRUE(rooms().apply_session_event(root, number, tessomar_desktop::jobs::StreamEvent::End(false)));
  EXPECT_EQ(toast(), i18n::tr("join.err_never_online"));
  EXPECT_TRUE(app.toast().is_error);
  ASSERT_TRUE(wait([&] { return shells().empty() && recycling().empty(); }));
}

TEST_F(JoinTest, TheDialogsPlaceholdersFollowALanguageSwitch) {
  typed(kLink);
  click("jc-details");
  pass();
  ASSERT_TRUE(find("join_title_input")->isVisible());
  for (const bool english : {true, false}) {
    app.shell().set_lang(english);
    pass();
    EXPECT_EQ(app.rooms().join_link_input()->placeholder(), ui::trq("join.link_placeholder")) << english;
    EXPECT_EQ(app.rooms().join_title_input()->placeholder(), ui::trq("join.title_placeholder")) << english;
    EXPECT_EQ(find<QLabel>("jc-go")->text(), ui::trq("join.confirm")) << english;
  }
}

TEST_F(JoinTest, CancellingTheOpenShellUnloadsItAndForgetsItAsTheLastProject) {
  script(json::array({link_info(facts()), join_stream({})}));
  rooms().cancel_wait = std::chrono::seconds(60);
  const fs::path shell = joined();
  open_and_wait(shell.string());
  ASSERT_TRUE(tessomar_workspace::pref_set("last_project", shell.string()));
  rooms().cancel_join(shell.string());
  EXPECT_EQ(app.session().project(), nullptr);
  EXPECT_EQ(app.shell().state().screen, Screen::projects);
  EXPECT_EQ(tessomar_workspace::pref_get("last_project"), "/nonexistent/tessomar/\u53d6\u6d88\u52a0\u5165\u540e\u6ca1\u6709\u4e0a\u6b21\u9879\u76ee");
  ASSERT_TRUE(wait([&] { return recycling().empty(); }));
  settle();
  EXPECT_FALSE(fs::exists(shell));
}

TEST_F(JoinTest, RecyclingClaimsAShellOnceAndNeverTheOpenOne) {
  auto made = join_shell::create_join_shell(tessomar_workspace::location::projects_dir(), "\u7a7a", false);  // 空
  ASSERT_TRUE(made);
  const std::string shell = made->string();
  open_and_wait(shell);
  rooms().tidy_join_shell(shell);
  EXPECT_TRUE(recycling().empty());
  app.session().unload();
  ASSERT_TRUE(tessomar_workspace::pref_set("last_project", ""));
  // Back to back: the first claims it, the second finds it claimed; opening it meanwhile is refused.
  rooms().tidy_join_shell(shell);
  rooms().tidy_join_shell(shell);
  EXPECT_EQ(recycling().size(), 1u);
  app.session().open_project_async(shell, AfterOpen::studio());
  EXPECT_EQ(toast(), i18n::tr("toast.shell_recycling"));
  ASSERT_TRUE(wait([&] { return recycling().empty(); }));
  settle();
  EXPECT_FALSE(fs::exists(shell));
}

TEST_F(JoinTest, TheStartUpSweepTrashesLeftoverShellsButTheLastProject) {
  const fs::path projects = tessomar_workspace::location::projects_dir();
  auto a = join_shell::create_join_shell(projects, "\u7532\u58f3", false);  // 甲壳
  auto b = join_shell::create_join_shell(projects, "\u4e59\u58f3", false);  // 乙壳
  auto kept = join_shell::create_join_shell(projects, "\u4e19\u58f3", false);  // 丙壳
  ASSERT_TRUE(a && b && kept);
  ASSERT_TRUE(tessomar_workspace::pref_set("last_project", kept->string()));
  rooms().sweep_join_shells();
  ASSERT_TRUE(wait([&] { return shells().size() == 1; }));
  settle();
  EXPECT_TRUE(recycling().empty());
  EXPECT_EQ(shells()[0], *kept);
  const std::string want_ab = i18n::trf("join.shells_swept", {{"n", "2"}, {"t", "\u7532\u58f3\u3001\u4e59\u58f3"}});
  const std::string want_ba = i18n::trf("join.shells_swept", {{"n", "2"}, {"t", "\u4e59\u58f3\u3001\u7532\u58f3"}});
  EXPECT_TRUE(toast() == want_ab || toast() == want_ba) << toast();
}

TEST_F(JoinTest, LeavingTheAccountStopsTheJoinStreams) {
  script(json::array({link_info(facts()), join_stream({})}));
  const fs::path shell = joined();
  rooms().forget_account();
  EXPECT_TRUE(st().sessions.empty());
  EXPECT_FALSE(st().join);
  // The shell stays for the next start's sweep.
  EXPECT_TRUE(fs::exists(shell / ".tessomar" / "joining"));
}

// The owner shares a book from a data root of their own; the window's author joins it through the
// dialog over the one relay folder, and the book lands and opens.
TEST_F(JoinTest, AnInviteFromAnotherDataRootLandsAndOpens) {
  const fs::path relay = env.tmp / "relay";
  const fs::path owner_root = env.tmp / "owner";
  fs::create_directories(relay);
  const fs::path book = make_book("\u96e8\u4e66");  // 雨书
  standin.set("TESSOMAR_RELAY", relay.string());
  std::optional<tessomar_desktop::jobs::StreamJob> host;
  auto [host_tx, host_events] = tessomar_common::make_channel<tessomar_desktop::jobs::StreamEvent>();
  std::string link;
  {
    tsm_test::EnvScope owner{{"TESSOMAR_ROOT", owner_root.string()}};
    const auto owner_call = [&](std::vector<std::string> words) {
      std::vector<std::string> args{"--json", "--project", book.string(), "collab"};
      args.insert(args.end(), words.begin(), words.end());
      return tessomar_desktop::jobs::call(args, {.limit = std::chrono::seconds(60)});
    };
    ASSERT_TRUE(owner_call({"enable"}));
    auto invite = owner_call({"invite", "--expires", "24h"});
    ASSERT_TRUE(invite) << invite.error().message;
    link = invite.value().find("link")->text;
    auto hosting =
        tessomar_desktop::jobs::stream({"--json", "--project", book.string(), "collab", "host"}, {}, std::move(host_tx));
    ASSERT_TRUE(hosting) << hosting.error().message;
    host = std::move(hosting).value();
  }
  // The author pastes the link and joins.
  app.shell().navigate(Screen::home);
  rooms().join_from_home();
  pass();
  app.rooms().join_link_input()->set_text(link);
  click("jc-go");
  ASSERT_TRUE(wait([&] { return app.session().project() != nullptr && !app.session().state().opening_path; })) << toast();
  settle();
  ASSERT_EQ(st().sessions.size(), 1u);
  const fs::path shell = st().sessions.begin()->first;
  EXPECT_TRUE(tessomar_common::same_components(app.session().state().project_path, shell));
  EXPECT_EQ(app.session().project()->title(), "\u96e8\u4e66");
  EXPECT_FALSE(rooms().join_awaiting_key(shell.string()));
  EXPECT_FALSE(fs::exists(shell / ".tessomar" / "joining"));
  host->job.cancel_and_reap();
}

}  // namespace
}  // namespace tsm_studio_test
