// Writes PNG pictures of the chat page for a person to look at, in both languages: the welcome,
// a conversation whose answer cites its hit cards with one citation in focus, a turn still
// streaming and one whose answer failed, the history side bar grouped by age, and the clear-all
// confirmation. Not a test; run by hand:
//   chat_shots <output folder>

#include <QTest>

#include "common/clock.h"
#include "desktop/account/account.h"
#include "desktop/app/app.h"
#include "desktop/chat/chat.h"
#include "desktop/main/main_window.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/shots.h"
#include "desktop/tests/state_access.h"
#include "workspace/store.h"

using namespace tessomar_desktop;

namespace {

// The project argument serves as id, as name and as the end of the path, so hits given the same
// project share one project_path. A citation names its hit by that path and the card id, so a
// staged source must spell "/books/" plus the project exactly as here.
chat::AskHit hit(const std::string& project, const std::string& card, const std::string& title, const std::string& path,
                 const std::string& snippet, std::uint64_t from, std::uint64_t to) {
  chat::AskHit h;
  h.project_id = project;
  h.project_path = "/books/" + project;
  h.project_name = project;
  h.card_id = card;
  h.title = title;
  h.path = path;
  h.snippet = snippet;
  h.match_span = std::pair{from, to};
  return h;
}

// Writes the page's state directly, so no question is asked and nothing is stored. Sessions are
// replaced but turns are appended, so the state must be freshly reset: a second call without that
// would leave four turns.
void stage(App& app) {
  ChatState& s = tsm_desktop_test::state_of(app.chat());
  const std::int64_t now = static_cast<std::int64_t>(tessomar_common::now_ms());
  // A day in milliseconds, 24 * 60 * 60 * 1000. Counting back from the present keeps the sessions'
  // ages the same whenever the pictures are made.
  const std::int64_t day = 86'400'000;
  s.sessions = {{"s1", "\xe6\x88\x91\xe4\xbb\xa5\xe5\x89\x8d\xe6\x80\x8e\xe4\xb9\x88\xe5\x86\x99\xe8\xbf\x87\xe5\xad\xa4\xe7\x8b\xac"
                       "\xef\xbc\x9f", "", now - day, now - 3600000, 2},  // 我以前怎么写过孤独？
                {"s2", "\xe9\x9b\xa8\xe5\xa4\x9c\xe7\x9a\x84\xe4\xbf\xa1", "", now - 3 * day, now - 2 * day, 1},  // 雨夜的信
                {"s3", "", "", now - 40 * day, now - 30 * day, 1},
                {"s4", "\xe5\x85\xb3\xe4\xba\x8e\xe3\x80\x8c\xe6\xb3\xa8\xe6\x84\x8f\xe5\x8a\x9b\xe3\x80\x8d"
                       "\xe6\x88\x91\xe9\x83\xbd\xe5\x86\x99\xe8\xbf\x87\xe4\xbb\x80\xe4\xb9\x88\xef\xbc\x8c\xe8\xbf\x98\xe6\x9c\x89"
                       "\xe5\x93\xaa\xe4\xba\x9b\xe6\xb2\xa1\xe5\x86\x99\xe5\xae\x8c",
                 "", now - 60 * day, now - 50 * day, 3}};  // 关于「注意力」我都写过什么，还有哪些没写完
  s.history_total = 4;
  s.session_id = "s1";
  chat::Turn first;
  // Taking the key from turn_seq gives each staged turn its own, as the citation focus below finds
  // its turn by key.
  first.key = s.turn_seq++;
  first.question = "\xe6\x88\x91\xe4\xbb\xa5\xe5\x89\x8d\xe6\x80\x8e\xe4\xb9\x88\xe5\x86\x99\xe8\xbf\x87\xe5\xad\xa4\xe7\x8b\xac\xef\xbc\x9f";
  // Nothing computes these numbers: total and shown must be kept equal to the four hits listed
  // below.
  first.said = i18n::Phrase::of("said.search_found", {i18n::Phrase::arg("n", "2"), i18n::Phrase::arg("total", "4"),
                                                      i18n::Phrase::arg("shown", "4")});
  // The spans count characters, not bytes. In the last hit three characters of three bytes each
  // come before the match, so it runs from 3 up to 5, where bytes would give 9 to 15.
  first.hits = {hit("\xe9\x9b\xa8\xe4\xb9\xa6", "a", "\xe7\x8b\xac\xe5\xb1\x85", "\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0/\xe7\x8b\xac\xe5\xb1\x85.md",
                    "\xe4\xb8\x80\xe4\xb8\xaa\xe4\xba\xba\xe4\xbd\x8f\xe4\xb9\x85\xe4\xba\x86\xef\xbc\x8c\xe5\xad\xa4\xe7\x8b\xac\xe5\x83\x8f"
                    "\xe9\x9b\xa8\xe4\xb8\x80\xe6\xa0\xb7\xe8\x90\xbd\xe4\xb8\x8b\xe6\x9d\xa5\xe3\x80\x82",
                    7, 9),
                hit("\xe6\x99\xb4\xe4\xb9\xa6", "b", "\xe4\xbf\xa1", "\xe4\xbf\xa1.md",
                    "\xe3\x80\x8a\xe7\x9f\xb3\xe6\xa1\xa5\xe8\xbe\xb9\xe7\x9a\x84\xe4\xbf\xa1\xe3\x80\x8b\xe5\x86\x99\xe4\xba\x8e"
                    "\xe5\xad\xa4\xe7\x8b\xac\xe7\x9a\x84\xe5\x86\xac\xe5\xa4\xa9\xe3\x80\x82",
                    9, 11),
                hit("\xe9\x9b\xa8\xe4\xb9\xa6", "c", "\xe8\xb0\x88\xe6\xb3\xa8\xe6\x84\x8f", "\xe8\xb0\x88\xe6\xb3\xa8\xe6\x84\x8f.md",
                    "\xe5\xad\xa4\xe7\x8b\xac\xe7\x9a\x84\xe4\xba\xba\xe6\x9b\xb4\xe4\xb8\x93\xe6\xb3\xa8\xe3\x80\x82", 0, 2),
                hit("\xe9\x9b\xa8\xe4\xb9\xa6", "d", "\xe5\xa4\x9c\xe8\xaf\x9d", "\xe5\xa4\x9c\xe8\xaf\x9d.md",
                    "\xe5\xa4\x9c\xe9\x87\x8c\xe7\x9a\x84\xe5\xad\xa4\xe7\x8b\xac\xe3\x80\x82", 3, 5)};
  // The text cites [2] before [1], and each number has a source whose path and card id match one
  // of the hits above.
  first.answer = chat::Answered{
      "\xe4\xbd\xa0\xe5\x86\x99\xe5\xad\xa4\xe7\x8b\xac\xef\xbc\x8c\xe5\xa4\x9a\xe5\x86\x99\xe5\x9c\xa8\xe5\x86\xac\xe5\xa4\xa9"
      "\xe7\x9a\x84\xe4\xbf\xa1\xe9\x87\x8c [2]\xef\xbc\x8c\xe4\xb9\x9f\xe5\x86\x99\xe5\x9c\xa8\xe4\xb8\x80\xe4\xba\xba\xe4\xbd\x8f"
      "\xe4\xb9\x85\xe7\x9a\x84\xe9\x9b\xa8\xe9\x87\x8c [1]\xe3\x80\x82",
      {{1, "/books/\xe9\x9b\xa8\xe4\xb9\xa6", "a"}, {2, "/books/\xe6\x99\xb4\xe4\xb9\xa6", "b"}}};
  // Marks the answer as already stored, so there is nothing left to send for it; the copy made
  // below inherits this.
  first.answer_recorded = true;
  s.turns.push_back(first);
  // The copy keeps the hits and the line above them, so only the key, the question and the answer
  // need replacing. With the old key the focus would fit both turns.
  chat::Turn second = first;
  second.key = s.turn_seq++;
  second.question = "\xe9\x82\xa3\xe5\x86\xac\xe5\xa4\xa9\xe5\x91\xa2\xef\xbc\x9f";  // 那冬天呢？
  second.answer = chat::Failed{i18n::Phrase(std::string("\xe6\xb2\xa1\xe6\x9c\x89\xe8\xbf\x9e\xe5\xbe\x97\xe4\xb8\x8a\xe7\x9a\x84 AI \xe5\xbc\x95\xe6\x93\x8e")),
                               chat::FailAction::retry};
  s.turns.push_back(second);
  // Focuses citation 2 of the first turn, which is card "b", the second hit.
  s.cite_focus = CiteFocus{true, first.key, 2};
}

}  // namespace

// Returns 2 when the folder argument is missing or more are given, 1 when the history does not
// finish loading within 30 seconds, and 0 once three pictures per language are written.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tsm_desktop_test::Shots shots(argc, argv);
  const QString& out = shots.out;
  MainWindow window(QString("Tessomar"), tessomar_workspace::pref_get);
  App& app = window.app();
  tsm_desktop_test::show_signed_in(window, QSize(1400, 900));
  app.shell().navigate(Screen::chat);
  // The history the page asks for on entering is in before the staged one replaces it.
  if (!QTest::qWaitFor([&] { return !app.chat().state().history_loading; }, 30000)) return 1;
  auto shoot = [&](const QString& name) { tsm_desktop_test::save_window(window, out + "/" + name + ".png"); };
  for (bool en : {false, true}) {
    app.shell().set_lang(en);
    const QString lang = en ? "en" : "zh";
    QTest::qWait(300);
    // Drops everything the previous language staged; otherwise the second welcome picture would
    // show the conversation and the open confirmation.
    tsm_desktop_test::state_of(app.chat()) = ChatState{};
    shoot("chat-welcome-" + lang);
    stage(app);
    shoot("chat-conversation-" + lang);
    // Opened through the state instead of the button, so no count is asked for; the 4 is set by
    // hand to agree with history_total.
    tsm_desktop_test::state_of(app.chat()).clear_confirm_open = true;
    tsm_desktop_test::state_of(app.chat()).clear_count = 4;
    shoot("chat-clear-" + lang);
  }
  return 0;
}
