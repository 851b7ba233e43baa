// Sharing a book from the window against the stand-in companion: the share panel, the status and
// room syncs with their report, invites, the link, members, live sessions and their end. The relay
// is a folder that a second data root shares, so a member joined by the companion itself edits the
// book the window has open.

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>

#include "desktop/app/clipboard.h"
#include "desktop/components/text.h"
#include "desktop/components/text_input.h"
#include "desktop/frame/frame.h"
#include "desktop/i18n/i18n.h"
#include "desktop/rooms/rooms.h"
#include "desktop/save/save.h"
#include "desktop/studio/studio.h"
#include "desktop/studio/tests/studio_fixture.h"
#include "desktop/tests/state_access.h"
#include "workspace/join_shell.h"
#include "workspace/location.h"

namespace tsm_studio_test {
namespace {

constexpr int kLimit = 60000;

struct ShareTest : StudioTest {
  fs::path book;

  ShareTest() {
    standin.log();
    standin.set("TESSOMAR_RELAY", (env.tmp / "relay").string());
    app.set_toast_timer([](int, std::function<void()>) {});
    fs::create_directories(env.tmp / "relay");
  }
  ~ShareTest() override {
    app.rooms().stop_all_sessions();
    clipboard_access() = {};
    tsm_desktop_test::finish_background_work();
  }

  rooms::Rooms& rooms() { return app.rooms(); }
  // Waits until `done` holds, taking in what the window's work and sessions deliver meanwhile.
  bool wait(const std::function<bool()>& done) { return wait_settled(done); }
  bool shown(const char* id) { return visible(id); }
  QString text_of(const char* id) {
    auto* label = find<QLabel>(id);
    return label ? label->text() : QString();
  }
  void click(const QString& id) {
    QWidget* w = find(id);
    ASSERT_NE(w, nullptr) << id.toStdString();
    ASSERT_TRUE(w->isVisible()) << id.toStdString();
    QTest::mouseClick(w, Qt::LeftButton);
  }
  nlohmann::json answer(std::vector<std::string> words, const nlohmann::json& out) {
    std::vector<std::string> match = {"--json", "--project", book.string(), "collab"};
    match.insert(match.end(), words.begin(), words.end());
    return {{"match", match}, {"stdout", {out.dump()}}};
  }
  // The `collab` calls the companion got, each as its words after "collab".
  std::vector<std::string> collab_calls() {
    std::vector<std::string> out;
    std::istringstream lines(tsm_test::read_file(env.tmp / "calls.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty()) continue;
      const auto args = nlohmann::json::parse(line)["args"].get<std::vector<std::string>>();
      auto at = std::find(args.begin(), args.end(), "collab");
      if (at == args.end()) continue;
      std::string words;
      for (auto it = at + 1; it != args.end(); ++it) words += (words.empty() ? "" : " ") + *it;
      out.push_back(words);
    }
    return out;
  }
  std::size_t count_calls(const std::string& words) {
    const auto calls = collab_calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), words));
  }
  void open_book() {
    book = make_book("\u4e66");
    open_and_wait(book.string());
  }
  // The share panel of the open book through its toolbar button, with its status read.
  void open_panel() {
    click("share-btn");
    ASSERT_TRUE(wait([&] {
      const CollabEntry* e = rooms().entry(book.string());
      return e && !std::holds_alternative<CollabEntry::Loading>(e->status) && !rooms().busy(book.string());
    }));
  }
  const CollabSession* session() { return rooms().session(book.string()); }
};

// A book renamed while open: the panel names it by its new title, as the window does.
TEST_F(ShareTest, ThePanelNamesTheBookByItsTitleAfterARename) {
  open_book();
  ASSERT_TRUE(app.session().project()->set_title("雨夜集"));
  app.session().reload();
  open_panel();
  EXPECT_EQ(find<QLabel>("share-heading")->text(), ui::qs(i18n::trf("share.heading_of", {{"t", "雨夜集"}})));
}

TEST_F(ShareTest, InvitingTurnsSharingOnHostsTheBookAndAMemberEditReachesTheOpenCard) {
  open_book();
  open_panel();
  EXPECT_TRUE(shown("share-box"));
  EXPECT_EQ(find<QLabel>("share-heading")->text(), ui::qs(i18n::trf("share.heading_of", {{"t", "\u4e66"}})));
  ASSERT_TRUE(shown("collab-invite-first"));
  EXPECT_TRUE(shown("collab-off-hint"));

  // Two quick clicks make one invite.
  click("collab-invite-first");
  click("collab-invite-first");
  ASSERT_TRUE(wait([&] { return rooms().invite(book.string()) && session() && session()->phase == collab::SessionPhase::online; }));
  const std::string link = rooms().invite(book.string())->link;
  EXPECT_TRUE(rooms().invite(book.string())->published);
  EXPECT_TRUE(shown("collab-copy-link"));
  ASSERT_TRUE(wait([&] { return count_calls("sync") == 1 && !rooms().busy(book.string()); }));
  EXPECT_EQ(count_calls("enable"), 1u);
  EXPECT_EQ(count_calls("invite --expires 24h"), 1u);
  EXPECT_EQ(count_calls("host"), 1u);
  EXPECT_TRUE(shown("collab-session-line"));
  EXPECT_EQ(text_of("collab-session-line"), ui::qs(collab::session_line(collab::SessionPhase::online, 0).first));

  // The member, on a data root of its own, joins into a join shell from the link on its input.
  const fs::path member = env.tmp / "member";
  fs::create_directories(member / "home");
  fs::path shell;
  {
    tsm_test::EnvScope there{{"TESSOMAR_ROOT", member.string()}};
    auto made = tessomar_workspace::join_shell::create_join_shell(tessomar_workspace::location::projects_dir_at(member), "shell", false);
    ASSERT_TRUE(made) << made.error().to_string();
    shell = *made;
  }
  QProcess join;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TESSOMAR_ROOT", ui::qs(member.string()));
  environment.insert("HOME", ui::qs((member / "home").string()));
  environment.remove("TESSOMAR_STANDIN_LOG");
  join.setProcessEnvironment(environment);
  join.start(ui::qs(jobs::engine_command({}).program.string()),
             {"--json", "--project", ui::qs(shell.string()), "collab", "join", "-"});
  ASSERT_TRUE(join.waitForStarted());
  join.write(link.c_str());
  join.closeWriteChannel();
  const auto member_said = [&](const std::string& event) {
    return QTest::qWaitFor([&] {
      settle();
      while (join.canReadLine()) {
        if (join.readLine().contains(("\"event\":\"" + event + "\"").c_str())) return true;
      }
      join.waitForReadyRead(50);
      return false;
    }, kLimit);
  };
  ASSERT_TRUE(member_said("landed"));
  ASSERT_TRUE(wait([&] { return session() && session()->online.size() == 1; }));
  EXPECT_TRUE(shown("collab-presence"));

  // The owner writes in 甲; the member's change to it reaches the open card.
  ASSERT_TRUE(app.studio().select(id("\u7532")));
  app.frame().set_mode(StudioMode::body);
  settle();
  tsm_test::write_file(shell / "\u7532.md", "\u6210\u5458\u6539\u7684\n");  // 成员改的
  ASSERT_TRUE(wait([&] { return app.save().text_to_save() == "\u6210\u5458\u6539\u7684\n"; }));
  EXPECT_FALSE(app.save().state().dirty);

  // Over unsaved words the change meets the conflict: the author's words stay.
  tsm_desktop_test::type_text(app.editor()->editor_widget(), QStringLiteral("\u6211"));
  ASSERT_TRUE(app.save().state().dirty);
  const std::string mine = app.save().text_to_save();
  tsm_test::write_file(shell / "\u7532.md", "\u518d\u6539\n");  // 再改
  ASSERT_TRUE(wait([&] { return app.save().state().conflict_disk_text == std::optional<std::string>("\u518d\u6539\n"); }));
  EXPECT_EQ(app.save().text_to_save(), mine);
  join.kill();
  join.waitForFinished();
}

TEST_F(ShareTest, AnInvitationIsWithdrawnFromThePanelBeforeItIsUsed) {
  open_book();
  open_panel();
  click("collab-invite-first");
  ASSERT_TRUE(wait([&] { return rooms().invite(book.string()) && !rooms().busy(book.string()); }));
  const std::string invite = rooms().invite(book.string())->invite;
  ASSERT_FALSE(invite.empty());
  const std::string room = tsm_test::read_file(book / ".tessomar" / "room").substr(0, 22);
  const fs::path on_relay = env.tmp / "relay" / room / "invites" / (invite + ".json");
  ASSERT_TRUE(fs::exists(on_relay));
  ASSERT_TRUE(shown("collab-withdraw-invite"));
  click("collab-withdraw-invite");
  ASSERT_TRUE(wait([&] { return !rooms().busy(book.string()) && !rooms().invite(book.string()); }));
  EXPECT_EQ(count_calls("revoke --invite=" + invite), 1u);
  EXPECT_EQ(app.toast().text, std::optional<std::string>(i18n::tr("collab.invite_withdrawn")));
  EXPECT_FALSE(fs::exists(on_relay));
  EXPECT_FALSE(shown("collab-link"));

  // Asked again for an invite that is gone, the companion's answer is said in the author's words.
  rooms().close_share();
  script(nlohmann::json::array(
      {answer({"status"}, {{"enabled", true}}), answer({"sync"}, {{"synced", true}}),
       answer({"invite"}, {{"link", "tessomar://join/x"}, {"published", true}, {"invite", invite}}),
       {{"match", {"--json", "--project", book.string(), "collab", "revoke"}},
        {"stdout", {nlohmann::json({{"error", {{"code", "collab.no_invite"}, {"message", "gone"}}}}).dump()}},
        {"exit", 1}},
       {{"match", {"--json", "--project", book.string(), "collab", "host"}}, {"hang", true}}}));
  open_panel();
  rooms().invite_collab(book.string());
  ASSERT_TRUE(wait([&] { return rooms().invite(book.string()) && !rooms().busy(book.string()); }));
  click("collab-withdraw-invite");
  ASSERT_TRUE(wait([&] { return !rooms().busy(book.string()) && !rooms().invite(book.string()); }));
  EXPECT_EQ(app.toast().text, std::optional<std::string>(i18n::tr("collab.err_no_invite")));
}

TEST_F(ShareTest, ARoomSyncReportsEmptiedTrashedAndUnreadCardsAndTheEmptiedWaitForTheAuthor) {
  open_book();
  {
    tsm_test::EnvScope no_relay{{"TESSOMAR_RELAY", std::nullopt}};
    // Sharing on and a first record, which is the baseline later syncs compare against.
    Fallible<jobs::Value> enabled =
        jobs::call({"--json", "--project", book.string(), "collab", "enable"}, {.limit = std::chrono::seconds(60)});
    ASSERT_TRUE(enabled) << enabled.error().message;
  }
  open_panel();
  ASSERT_TRUE(wait([&] { return count_calls("sync") == 1 && !rooms().busy(book.string()); }));
  EXPECT_FALSE(shown("collab-emptied"));
  EXPECT_FALSE(shown("collab-last-sync"));
  EXPECT_TRUE(shown("collab-record"));

  // 甲 emptied and 丁 gone, outside the window.
  tsm_test::write_file(book / "\u7532.md", "");
  fs::remove(book / "\u5377\u4e8c" / "\u4e01.md");
  rooms().close_share();
  settle();
  open_panel();
  ASSERT_TRUE(wait([&] { return count_calls("sync") == 2 && !rooms().busy(book.string()); }));
  const CollabEntry* record = rooms().entry(book.string());
  ASSERT_TRUE(record && record->last_sync);
  EXPECT_EQ(record->last_sync->emptied, std::vector<std::string>{"\u7532.md"});
  EXPECT_EQ(record->last_sync->trashed, std::vector<std::string>{"\u5377\u4e8c/\u4e01.md"});
  EXPECT_TRUE(shown("collab-emptied"));
  EXPECT_TRUE(shown("collab-last-sync"));
  EXPECT_TRUE(shown("collab-sync-trashed"));
  EXPECT_FALSE(shown("collab-sync-unknown"));
  // The panel shows the report: no toast about it.
  EXPECT_NE(app.toast().text, std::optional<std::string>(i18n::tr("collab.toast_sync_notes")));

  click("collab-confirm-emptied");
  // A second click while the confirmed sync runs does nothing more.
  click("collab-confirm-emptied");
  ASSERT_TRUE(wait([&] { return count_calls("sync --allow-empty") == 1 && !rooms().busy(book.string()); }));
  EXPECT_EQ(count_calls("sync --allow-empty"), 1u);
  EXPECT_TRUE(rooms().entry(book.string())->last_sync->emptied.empty());
  EXPECT_FALSE(shown("collab-emptied"));
  EXPECT_EQ(text_of("collab-record"), ui::qs(std::string(i18n::tr("collab.synced_prefix")) + std::string(i18n::tr("collab.synced_just_now"))));
}

TEST_F(ShareTest, AReportWithTheRowsCappedAndTheToastWhenThePanelIsClosed) {
  open_book();
  std::vector<std::string> thirteen;
  for (int i = 0; i < 13; ++i) thirteen.push_back("\u5361" + std::to_string(i) + ".md");
  script({answer({"status"}, {{"enabled", true}}),
          answer({"sync"}, {{"synced", true}, {"emptied", thirteen}, {"unknown", {"**\u574f**.md"}}, {"baseline_warning", "\u6ee1\u4e86"}})});
  open_panel();
  ASSERT_TRUE(wait([&] { return rooms().entry(book.string())->last_sync.has_value(); }));
  QWidget* emptied = find("collab-emptied");
  ASSERT_TRUE(emptied && emptied->isVisible());
  EXPECT_EQ(emptied->findChildren<QLabel*>("collab-row").size(), 12);
  auto* more = emptied->findChild<QLabel*>("collab-more-rows");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->text(), ui::qs(i18n::trf("collab.more_rows", {{"n", "1"}})));
  EXPECT_TRUE(shown("collab-sync-unknown"));
  EXPECT_TRUE(shown("collab-sync-baseline"));
  // A row's double asterisks are drawn bold.
  auto* unknown_row = find("collab-last-sync")->findChild<QLabel*>("collab-row");
  ASSERT_NE(unknown_row, nullptr);
  EXPECT_TRUE(unknown_row->text().contains("700"));

  // With the panel closed, a sync with notes says so once.
  rooms().close_share();
  tsm_desktop_test::toast_of(app).text.reset();
  rooms().run_sync(book.string(), false);
  ASSERT_TRUE(wait([&] { return !rooms().busy(book.string()); }));
  EXPECT_EQ(app.toast().text, std::optional<std::string>(i18n::tr("collab.toast_sync_notes")));
}

TEST_F(ShareTest, CopyingTheLinkAndCopyingByHandWhenTheClipboardFails) {
  open_book();
  script({answer({"status"}, {{"enabled", true}, {"online_action", nullptr}}), answer({"sync"}, {{"synced", true}}),
          answer({"invite"}, {{"link", "tessomar://join/abc"}, {"published", false}}),
          {{"match", {"--json", "--project", book.string(), "collab", "host"}}, {"hang", true}}});
  open_panel();
  rooms().invite_collab(book.string());
  ASSERT_TRUE(wait([&] { return rooms().invite(book.string()) != nullptr; }));
  // Sharing was known to be on: no enable.
  EXPECT_EQ(count_calls("enable"), 0u);

  clipboard_access().read = [] { return std::optional<QString>(); };
  click("collab-copy-link");
  settle();
  EXPECT_TRUE(rooms().invite(book.string())->copy_failed);
  EXPECT_EQ(app.rooms().invite_link_field()->text(), "tessomar://join/abc");
  EXPECT_TRUE(shown("collab-link-select"));
  EXPECT_TRUE(app.rooms().invite_link_field()->isVisible());
  EXPECT_FALSE(shown("collab-invite-done"));
  EXPECT_EQ(app.toast().text, std::optional<std::string>(i18n::tr("collab.link_copy_failed")));
  // An edited field no longer offers the link.
  app.rooms().invite_link_field()->set_text("tessomar://join/ab");
  settle();
  EXPECT_FALSE(shown("collab-link-select"));

  clipboard_access() = {};
  click("collab-copy-link");
  settle();
  EXPECT_TRUE(rooms().invite(book.string())->copied);
  EXPECT_EQ(app.rooms().invite_link_field()->text(), "");
  EXPECT_EQ(app.toast().text, std::optional<std::string>(i18n::tr("collab.link_copied")));
  click("collab-invite-done");
  settle();
  EXPECT_EQ(rooms().invite(book.string()), nullptr);
  EXPECT_FALSE(shown("collab-link"));
}

TEST_F(ShareTest, SessionPhasesPresenceAndRemovingAMember) {
  open_book();
  const std::string m1 = "BBBBBBBBBBBBBBBBBBBBBA";
  const std::string m2 = "AAAAAAAAAAAAAAAAAAAAAA";
  const auto line = [](const nlohmann::json& j) { return j.dump(); };
  script({answer({"status"}, {{"enabled", true}, {"online_action", "host"}}), answer({"sync"}, {{"synced", true}}),
          answer({"remove"}, {{"removed", m1}}),
          {{"match", {"--json", "--project", book.string(), "collab", "host"}},
           {"stdout",
            {line({{"event", "phase"}, {"phase", "connecting"}}), line({{"event", "phase"}, {"phase", "online"}, {"note", "\u6ce8"}}),
             line({{"event", "presence"}, {"member", m1}, {"online", true}}),
             line({{"event", "presence_name"}, {"member", m1}, {"name", "\u4e19"}}),
             line({{"event", "presence"}, {"member", m2}, {"online", true}}),
             line({{"event", "presence"}, {"member", ""}, {"online", true}}),
             line({{"event", "presence"}, {"member", "X"}, {"online", "yes"}})}},
           {"hang", true}}});
  open_panel();
  // The status asks for the host session; it goes online by itself.
  ASSERT_TRUE(wait([&] { return session() && session()->online.size() == 2; }));
  EXPECT_FALSE(session()->author_started);
  EXPECT_EQ(text_of("collab-session-line"), ui::qs(collab::session_line(collab::SessionPhase::online, 2).first));
  EXPECT_EQ(text_of("collab-note"), QStringLiteral("\u6ce8"));
  // Rows by ascending id: the unnamed member first, then 丙.
  const QList<QLabel*> members = find("collab-presence")->findChildren<QLabel*>("collab-member");
  ASSERT_EQ(members.size(), 2);
  EXPECT_EQ(members[0]->text(), QStringLiteral("AAAAAAAA\u2026"));
  EXPECT_EQ(members[1]->text(), QStringLiteral("\u4e19"));
  ASSERT_TRUE(shown("collab-invite-online"));

  // A value that is no member id never reaches the companion.
  rooms().remove_member(book.string(), "--all");
  settle();
  EXPECT_EQ(count_calls("remove --member=--all"), 0u);
  click(ui::qs("collab-remove-" + m1));
  ASSERT_TRUE(wait([&] { return !rooms().busy(book.string()) && count_calls("remove --member=" + m1) == 1; }));
  EXPECT_EQ(session()->online, (std::set<std::string>{m2}));
  EXPECT_EQ(app.toast().text, std::optional<std::string>(i18n::tr("collab.removed")));

  // Opening the panel again starts no second child.
  rooms().close_share();
  open_panel();
  EXPECT_EQ(count_calls("host"), 1u);
  rooms().attach_session(book.string(), rooms::Rooms::StartKind::host, true);
  EXPECT_EQ(app.toast().text, std::optional<std::string>(i18n::tr("collab.already_online")));
  EXPECT_EQ(count_calls("host"), 1u);
}

// An offline session says why, and the cards the room's changes could not reach are listed with
// their reasons, in the interface language: the English panel shows no Chinese but the card's name.
// A card that no longer waits leaves the list.
TEST_F(ShareTest, AnOfflineSessionAndTheCardsThatWaitSayWhyInTheAuthorsLanguage) {
  open_book();
  const std::string card = "\u96e8\u591c.md";  // 雨夜.md
  const auto line = [](const nlohmann::json& j) { return j.dump(); };
  script({answer({"status"}, {{"enabled", true}, {"online_action", "host"}}), answer({"sync"}, {{"synced", true}}),
          {{"match", {"--json", "--project", book.string(), "collab", "host"}},
           {"stdout", {line({{"event", "phase"}, {"phase", "connecting"}})}},
           {"hang", true}}});
  open_panel();
  ASSERT_TRUE(wait([&] { return session() != nullptr; }));
  // The session's lines as the companion words them: its Chinese beside a phrase for the window.
  const auto tell = [&](const nlohmann::json& event) {
    rooms().apply_session_event(book.string(), session()->number, jobs::StreamEvent::Line(event.dump()));
    settle();
  };
  tell({{"event", "phase"},
        {"phase", "offline"},
        {"note", "\u4e66\u76ee\u8bfb\u4e0d\u4e86"},
        {"said", {{"key", "said.relay_index_unreadable"}, {"args", {{"why", {{"key", "said.index_incomplete"}}}}}}}});
  tell({{"event", "not_applied"},
        {"cards", {card}},
        {"why", {{card, "\u7ba1\u9053"}}},
        {"waiting", {{card, {{"key", "said.relay_text_pipe"}}}}}});
  // Any character of the CJK blocks or of the full-width forms.
  const auto cjk = [](const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
      return (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff) || (c.unicode() >= 0xff00 && c.unicode() <= 0xffef);
    });
  };
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "en" : "zh");
    app.shell().set_lang(english);
    settle();
    ASSERT_TRUE(shown("collab-note") && shown("collab-waiting"));
    const QString waiting = text_of("collab-waiting");
    EXPECT_EQ(waiting.toStdString(), i18n::trf("collab.card_waits", {{"card", card}, {"why", i18n::tr("said.relay_text_pipe")}}));
    EXPECT_EQ(text_of("collab-note").toStdString(),
              i18n::trf("said.relay_index_unreadable", {{"why", i18n::tr("said.index_incomplete")}}));
    for (const char* id : {"collab-session-line", "collab-note"}) EXPECT_EQ(cjk(text_of(id)), !english) << id;
    EXPECT_EQ(cjk(QString(waiting).remove(ui::qs(card))), !english) << waiting.toStdString();
  }

  // Back online, with nothing waiting any more.
  tell({{"event", "phase"}, {"phase", "online"}, {"note", ""}});
  tell({{"event", "not_applied"}, {"cards", nlohmann::json::array()}, {"why", nlohmann::json::object()}, {"waiting", nlohmann::json::object()}});
  EXPECT_FALSE(shown("collab-note"));
  EXPECT_FALSE(shown("collab-waiting"));
}

TEST_F(ShareTest, ACardBothSidesChangedAtOnceIsToldWithWhereTheAuthorsTextWent) {
  open_book();
  ASSERT_TRUE(app.studio().select(id("\u7532")));
  app.frame().set_mode(StudioMode::body);
  settle();
  // What the companion left: the card holds the collaborator's text, the author's is beside it.
  const std::string copy = "\u7532\uff08\u4e59\u7684\u7248\u672c\uff09";  // 甲（乙的版本）
  const std::string mine = app.save().text_to_save();
  tsm_test::write_file(book / "\u7532.md", "\u5bf9\u65b9\u7684\n");  // 对方的
  tsm_test::write_file(book / (copy + ".md"), mine);
  const auto line = [](const nlohmann::json& j) { return j.dump(); };
  script({answer({"status"}, {{"enabled", true}, {"online_action", "host"}}), answer({"sync"}, {{"synced", true}}),
          {{"match", {"--json", "--project", book.string(), "collab", "host"}},
           {"stdout",
            {line({{"event", "phase"}, {"phase", "online"}}), line({{"event", "applied"}}),
             line({{"event", "kept_both"}, {"cards", {{{"card", "\u7532.md"}, {"copy", copy + ".md"}}}}})}},
           {"hang", true}}});
  rooms().fetch_collab_status(book.string(), false);
  const std::string told = i18n::trf("join.kept_both", {{"card", "\u7532"}, {"copy", copy}});
  ASSERT_TRUE(wait([&] { return app.toast().text == std::optional<std::string>(told); })) << app.toast().text.value_or("");
  // The open card follows the card's new text, and no later update toast takes the notice's place.
  ASSERT_TRUE(wait([&] { return app.save().text_to_save() == "\u5bf9\u65b9\u7684\n"; }));
  settle();
  EXPECT_EQ(app.toast().text, std::optional<std::string>(told));
  EXPECT_TRUE(app.toast().is_error);
}

TEST_F(ShareTest, WithoutARelayTheAuthorsSessionSaysWhyAndAnAutomaticOneStaysSilent) {
  tsm_test::EnvScope no_relay{{"TESSOMAR_RELAY", std::nullopt}};
  open_book();
  open_panel();
  click("collab-invite-first");
  // The invite is kept but marked as not on the relay; the session the invite started ends.
  ASSERT_TRUE(wait([&] { return rooms().invite(book.string()) && count_calls("host") == 1 && !session(); }));
  EXPECT_FALSE(rooms().invite(book.string())->published);
  ASSERT_TRUE(app.toast().text);
  EXPECT_TRUE(app.toast().text->starts_with("\u534f\u4f5c\u8fd9\u4e00\u6b65\u6ca1\u80fd\u5b8c\u6210")) << *app.toast().text;

  // A book whose status asks for it goes online by itself; without a relay that session ends
  // without a word.
  rooms().close_share();
  ASSERT_TRUE(wait([&] { return !rooms().busy(book.string()); }));
  tsm_desktop_test::toast_of(app).text.reset();
  script(nlohmann::json::array({answer({"status"}, {{"enabled", true}, {"online_action", "host"}})}));
  const std::size_t hosted = count_calls("host");
  rooms().fetch_collab_status(book.string(), false);
  ASSERT_TRUE(wait([&] { return count_calls("host") > hosted && !session(); }));
  EXPECT_FALSE(app.toast().text);
}

TEST_F(ShareTest, LeavingASharedBookRecordsItsChangesAndSessionsStopAtQuitAndSignOut) {
  open_book();
  script({answer({"status"}, {{"enabled", true}, {"online_action", "host"}}), answer({"sync"}, {{"synced", true}}),
          {{"match", {"--json", "--project", book.string(), "collab", "host"}}, {"hang", true}}});
  rooms().fetch_collab_status(book.string(), false);
  ASSERT_TRUE(wait([&] { return session() != nullptr; }));
  // Opening another book gives the one left a room sync.
  const std::size_t before = count_calls("sync");
  open_and_wait(make_book("\u4e8c").string());
  ASSERT_TRUE(wait([&] { return count_calls("sync") == before + 1 && !rooms().busy(book.string()); }));

  // The quit stops every session without waiting for it.
  rooms().stop_all_sessions();
  EXPECT_TRUE(rooms().state().sessions.empty());
  settle();
  EXPECT_FALSE(app.toast().text && *app.toast().text == i18n::tr("join.err_session_died"));

  // Signing out: the sessions stop and the share panel and records go.
  rooms().go_online_by_itself(book.string());
  ASSERT_NE(session(), nullptr);
  rooms().open_share(book.string());
  settle();
  app.account().logout_account();
  ASSERT_TRUE(wait([&] { return !app.account().state().signed_in; }));
  EXPECT_TRUE(rooms().state().sessions.empty());
  EXPECT_FALSE(rooms().state().share_target);
  EXPECT_EQ(rooms().entry(book.string()), nullptr);
}

TEST_F(ShareTest, TheHeadingAndTheBackdrop) {
  const fs::path other = make_book("\u5916");
  open_book();
  script(nlohmann::json::array({answer({"status"}, {{"enabled", false}})}));
  rooms().open_share(other.string());
  settle();
  // Neither in the library nor open: no title.
  EXPECT_EQ(find<QLabel>("share-heading")->text(), ui::trq("share.heading"));
  // A click inside the box keeps the panel.
  QTest::mouseClick(find("share-box"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  settle();
  EXPECT_TRUE(rooms().state().share_target);
  QTest::mouseClick(find("share-scrim"), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  settle();
  EXPECT_FALSE(rooms().state().share_target);
}

}  // namespace
}  // namespace tsm_studio_test
