// The chat page against the stand-in companion: a question's road from the search to its stored
// turn and answer, a streamed answer with its citations reopened from the history, the history's
// paging and its guards, and answers that arrive after the page moved on.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "common/utf8.h"
#include "companion/tests/chat_server.h"
#include "desktop/chat/chat.h"
#include "desktop/components/elided.h"
#include "desktop/components/text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "desktop/shell/shell.h"
#include "desktop/tests/library_window.h"
#include "desktop/tests/state_access.h"
#include "project/project.h"

namespace {

namespace fs = std::filesystem;
using namespace tessomar_desktop;
using chat::Turn;

const std::string kLonely = "\xe5\xad\xa4\xe7\x8b\xac";  // 孤独

// A library window already on the chat page, with shortcuts for reading its state. Each test
// builds its own, so turns, sessions and scripted replies do not carry over from one test to the
// next.
struct ChatWindow : tsm_desktop_test::LibraryWindow {
  ChatWindow() : LibraryWindow(tsm_desktop_test::prefs_from({}), 900) {
    // A toast stays until the next one: the machine may be slower than its real timer.
    app.set_toast_timer([](int, std::function<void()>) {});
    app.shell().navigate(Screen::chat);
    pass();
  }
  // Read access to the page's state. The tests look at it through this reference and drive the
  // page by its methods or by clicks; the last test, which must write fields, goes through
  // state_of instead.
  const ChatState& chat() { return app.chat().state(); }
  // A project of the library holding one card with `text`.
  fs::path book(const std::string& title, const std::string& text) {
    // The card file is written straight into the project's folder, and the project is opened
    // afterwards, so the file is already there when it is opened. A failed opening is reported
    // with its error text but does not stop the test.
    fs::path root = make_project(title, "blank");
    tsm_test::write_file(root / "card.md", text);
    auto opened = tessomar_project::Project::open_impl(root, false);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().to_string());
    return root;
  }
  // at() throws when the turn does not exist, so the waits below test the number of turns first
  // and let && stop before this call.
  const Turn& turn(std::size_t i) { return chat().turns.at(i); }
};

// True when the call's arguments begin with `words`; further arguments do not matter, so "chat rm"
// also matches "chat rm --all". The size is tested first, since equal() would otherwise read past
// the end of a shorter call.
bool starts(const nlohmann::json& call, std::vector<std::string> words) {
  const auto args = call["args"].get<std::vector<std::string>>();
  return args.size() >= words.size() && std::equal(words.begin(), words.end(), args.begin());
}

// Follows two questions through one chat: one that finds nothing and one that finds a card in each
// of two books. At the end the logged calls show that both turns went into a single chat and that
// no answer was sent to be stored.
TEST(ChatPage, AQuestionIsSearchedStoredAndAnsweredWithoutAnEngine) {
  ChatWindow w;
  // The question box is there to be clicked into, a line high at least.
  EXPECT_TRUE(w.app.chat().chat_input()->isVisible());
  EXPECT_GE(w.app.chat().chat_input()->editor_widget()->height(), w.app.chat().chat_input()->fontMetrics().lineSpacing());
  w.book("A", "\xe4\xb8\x80\xe4\xb8\xaa\xe4\xba\xba\xe7\x9a\x84" + kLonely + "\xe3\x80\x82\n");  // 一个人的孤独。
  w.book("B", kLonely + "\xe6\x98\xaf\xe9\x9b\xa8\xe5\xa4\xa9\xe3\x80\x82\n");                   // 孤独是雨天。
  // Logging begins before the first question, so the counts at the end take in the calls of both
  // questions.
  w.standin.log();
  QTest::mouseClick(w.find("chat-try-0"), Qt::LeftButton);  // How have I written about solitude?
  // The pending question is set by the click itself, before any result can have come back.
  EXPECT_TRUE(w.chat().pending_question);
  // The English example finds nothing in Chinese cards: a turn without hits, stored, never answered.
  ASSERT_TRUE(w.wait([&] { return w.chat().turns.size() == 1 && w.turn(0).turn_id; }));
  EXPECT_TRUE(std::holds_alternative<chat::NoAnswer>(w.turn(0).answer));
  EXPECT_EQ(w.turn(0).total, 0u);

  // The blanks around the word must be gone from the stored question, which is compared with the
  // bare word below.
  w.app.chat().chat_input()->set_text("  " + kLonely + "  ");
  QTest::mouseClick(w.find("chat-send"), Qt::LeftButton);
  EXPECT_EQ(w.app.chat().chat_input()->text(), "");
  // The answer and the storing of the turn end independently, so the wait asks for both: an answer
  // no longer in progress and a turn id.
  ASSERT_TRUE(w.wait([&] { return w.chat().turns.size() == 2 && !chat::in_progress(w.turn(1).answer) && w.turn(1).turn_id; }));
  const Turn& t = w.turn(1);
  EXPECT_EQ(t.question, kLonely);
  EXPECT_EQ(t.hits.size(), 2u);
  // With no engine the answer fails with the companion's own sentence, which offers nothing and is
  // never stored.
  const auto* failed = std::get_if<chat::Failed>(&t.answer);
  // An assertion that ends the test, because the pointer is null when the answer is of another
  // kind and is read on the next lines.
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->action, chat::FailAction::none);
  EXPECT_FALSE(failed->message.empty());
  // The number in a card's id is the turn's position times 1000 plus the card's place: the second
  // turn is at position 1, so its two cards have 1000 and 1001.
  EXPECT_TRUE(w.find("chat-copy-1000") && w.find("chat-copy-1001"));
  // One chat holds both turns; the side bar lists it.
  ASSERT_TRUE(w.wait([&] { return w.chat().sessions.size() == 1 && w.chat().sessions[0].turns == 2; }));
  EXPECT_TRUE(w.find("chat-hist-0"));
  std::size_t news = 0, answers = 0;
  for (const auto& call : w.standin.logged()) {
    if (starts(call, {"--json", "chat", "new"})) ++news;
    if (starts(call, {"--json", "chat", "answer"})) ++answers;
    if (starts(call, {"--json", "ask"})) {
      // The whole argument list is compared, with the question taken from the call itself because
      // the two questions differ. The "--" before it marks the end of the options, so a question
      // that begins with a dash is still read as text.
      EXPECT_EQ(call["args"], nlohmann::json({"--json", "ask", "--all", "--limit", "20", "--ai", "--", call["args"].back()}));
    }
  }
  // Two questions but one "chat new": the second turn joins the chat that the first one made.
  EXPECT_EQ(news, 1u);
  EXPECT_EQ(answers, 0u);

  // Escape begins a new chat; the next question makes another one.
  w.app.chat().new_chat();
  EXPECT_TRUE(w.chat().turns.empty());
  EXPECT_FALSE(w.chat().session_id);
  // new_chat() changes the state at once, as the checks above show; the example questions are
  // looked for after a pass, when the page has been drawn again.
  w.pass();
  EXPECT_TRUE(w.find("chat-try-0")->isVisible());
}

// Every text the page shows in its conversation and its side bar.
std::vector<std::string> shown_texts(ChatWindow& w) {
  std::vector<std::string> out;
  for (const char* part : {"chat-stream", "chat-side"}) {
    // findChildren() searches at every depth, and isVisible() is false when a parent is hidden, so
    // text in a folded part is left out. Buttons are not labels and need the second loop.
    for (const QLabel* label : w.find(part)->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) out.push_back(label->text().toStdString());
    }
    for (const QAbstractButton* button : w.find(part)->findChildren<QAbstractButton*>()) {
      if (button->isVisible() && !button->text().isEmpty()) out.push_back(button->text().toStdString());
    }
  }
  return out;
}

// Runs seven ways for the engine to fail or be absent in both languages, fourteen windows in all.
// In each, neither the turn's own phrases nor the texts drawn on the page may fall into the other
// language.
TEST(ChatPage, TheSearchLineAndAFailedAnswerReadInTheWindowsLanguage) {
  tsm_test::StoppedPort stopped;
  // A port nothing is bound to: bound once, then let go.
  const std::uint16_t unbound = tsm_test::StoppedPort().port;
  const struct {
    const char* mode;
    // A reply starts a server that gives it, a port alone names an engine that does not respond
    // there, and neither leaves the window without an engine file.
    std::optional<tsm_test::Reply> reply;  // none: the engine at `port`, or no engine named
    std::optional<std::uint16_t> port = std::nullopt;
  } modes[] = {
      {"HTTP 500", tsm_test::Reply{tsm_test::Reply::Kind::answer, 500, R"({"error":"boom"})"}},
      {"garbage", tsm_test::Reply{tsm_test::Reply::Kind::answer, 200, "<<not an answer>>"}},
      {"cut", tsm_test::Reply{tsm_test::Reply::Kind::raw, 200, "HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n{\"choices\":"}},
      // The engine's own timeout, set to one second, ends the silence.
      {"stall", tsm_test::Reply{tsm_test::Reply::Kind::silent, 200, ""}},
      {"down, bound but not listening", std::nullopt, stopped.port},
      {"down, nothing bound", std::nullopt, unbound},
      {"none", std::nullopt},
  };
  // The card's own words, which the page quotes as they are.
  const std::string card = "Solitude is a long rain.";
  for (const bool english : {true, false}) {
    for (const auto& m : modes) {
      SCOPED_TRACE(std::string(english ? "English, " : "Chinese, ") + m.mode);
      std::optional<tsm_test::ChatServer> server;
      // The server is made afresh for each run with its one reply, and before the window, so its
      // port is known when the engine file is written.
      if (m.reply) server.emplace(std::vector<tsm_test::Reply>{*m.reply});
      ChatWindow w;
      tsm_i18n_test::Lang language(english);
      if (server || m.port) {
        const std::uint16_t port = server ? server->port() : *m.port;
        // The file must be in place before the question is sent. The timeout of one second keeps
        // the silent server from holding up the run.
        tsm_test::write_file(w.env.tmp / "root" / "engine.json",
                             nlohmann::json{{"address", "http://127.0.0.1:" + std::to_string(port)}, {"timeout_seconds", 1}}.dump());
      }
      // The card contains the word asked for, since a turn without hits is never answered and
      // would not reach the failure under test.
      w.book("A", card + "\n");
      w.app.chat().chat_input()->set_text("solitude");
      QTest::mouseClick(w.find("chat-send"), Qt::LeftButton);
      ASSERT_TRUE(w.wait([&] { return w.chat().turns.size() == 1 && !chat::in_progress(w.turn(0).answer); }));
      const auto* failed = std::get_if<chat::Failed>(&w.turn(0).answer);
      ASSERT_TRUE(failed);
      // Gathers what the turn itself says: its opening line, the failure and the notes under it.
      std::vector<std::string> said = {w.turn(0).said.text(), failed->message.text()};
      for (const i18n::Phrase& e : w.turn(0).errors) said.push_back(e.text());
      // One comparison serves both languages: a text must contain Chinese characters in the
      // Chinese window and none in the English one.
      for (const std::string& text : said) EXPECT_EQ(tsm_i18n_test::has_cjk(text), !english) << text;
      w.pass();
      const std::vector<std::string> texts = shown_texts(w);
      // The failure is among them.
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.find(failed->message.text()) != std::string::npos;
      }));
      for (std::string text : texts) {
        // Takes out each occurrence of the card's English sentence, which would otherwise count
        // against the Chinese window. The loop looks again after every removal and ends when
        // find() returns npos.
        for (std::size_t at; (at = text.find(card)) != std::string::npos;) text.erase(at, card.size());
        if (english) {
          EXPECT_FALSE(tsm_i18n_test::has_cjk(text)) << text;
        } else {
          // Looks for a whole English sentence and not for Latin letters, because names such as
          // the book title "A" are shown unchanged in either language.
          EXPECT_FALSE(tsm_i18n_test::has_english_sentence(text)) << text;
        }
      }
    }
  }
}

// Takes one answer from failure through streaming and storing to its return from the history. The
// order of citation is fixed by the script, so the cards must follow it whatever order the search
// gave.
TEST(ChatPage, AStreamedAnswerCitesItsCardsAndComesBackFromTheHistory) {
  ChatWindow w;
  w.book("A", kLonely + "\xe4\xb8\x80\n");
  w.book("B", kLonely + "\xe4\xba\x8c\n");
  // This first attempt has no engine and fails, but it yields the hits. Their paths and card ids
  // are needed to write the scripted answer, so the script can come only after it.
  w.app.chat().ask(kLonely);
  ASSERT_TRUE(w.wait([&] { return w.chat().turns.size() == 1 && !chat::in_progress(w.turn(0).answer); }));
  ASSERT_EQ(w.turn(0).hits.size(), 2u);
  // The hit of B is cited first, then A's.
  const chat::AskHit& hit_a = w.turn(0).hits[0].project_name == "A" ? w.turn(0).hits[0] : w.turn(0).hits[1];
  const chat::AskHit& hit_b = w.turn(0).hits[0].project_name == "B" ? w.turn(0).hits[0] : w.turn(0).hits[1];
  // Each source is a list of citation number, project path and card id. Naming B first makes it
  // citation 1.
  const nlohmann::json sources = {{1, hit_b.project_path, hit_b.card_id}, {2, hit_a.project_path, hit_a.card_id}};
  // The final text has blanks at both ends and is longer than the two streamed pieces together.
  // The check below expects it trimmed and in place of what was streamed.
  const nlohmann::json done = {{"event", "done"}, {"\xe8\xaf\x9d", " B [1], A [2] "}, {"\xe5\x87\xba\xe5\xa4\x84", sources}};
  w.script(nlohmann::json::array({{{"match", {"--json", "answer"}},
                                   {"stdout", {"{\"event\":\"delta\",\"s\":\"B \"}", "{\"event\":\"delta\",\"s\":\"[1]\"}",
                                               done.dump()}}}})
               .dump());
  EXPECT_FALSE(w.find("chat-answer-exit-0"));  // the failure without an engine offers nothing
  w.app.chat().retry_answer(0);
  // Waits until the answer is recorded as well as complete, because the chat is read back from
  // storage further down.
  ASSERT_TRUE(w.wait([&] {
    const auto* answered = std::get_if<chat::Answered>(&w.turn(0).answer);
    return answered && w.turn(0).answer_recorded && !w.turn(0).answer_recording;
  }));
  EXPECT_EQ(std::get<chat::Answered>(w.turn(0).answer).text, "B [1], A [2]");
  auto* cites = w.find<QLabel>("chat-answer-cites-0");
  ASSERT_TRUE(cites);
  // The citations are links within the label's text, so the link target is looked for and not the
  // visible number.
  EXPECT_NE(cites->text().indexOf("cite:2"), -1);
  // The cited cards come first, in citation order, each with its badge.
  auto label = [&](const char* id, int i) { return w.find(id)->findChildren<QLabel*>().at(i)->text(); };
  EXPECT_EQ(label("chat-card-0", 0), "[1]");
  EXPECT_TRUE(label("chat-card-0", 2).startsWith("B /"));
  EXPECT_EQ(label("chat-card-1", 0), "[2]");
  EXPECT_TRUE(label("chat-card-1", 2).startsWith("A /"));
  // Citation 2 belongs to the card of A, which stands second, so chat-card-1 is the one that must
  // light up.
  w.app.chat().toggle_cite(0, 2);
  w.pass();
  // The cited card is lit, the other not.
  EXPECT_EQ(w.find("chat-card-1")->property("role").toString(), "chat-card-lit");
  EXPECT_EQ(w.find("chat-card-0")->property("role").toString(), "chat-card");

  // The answer was stored: reopening the chat shows it, its cards in citation order, never stored again.
  const std::string id = *w.chat().session_id;
  // An empty script takes away the scripted answer, so what the reopened chat shows cannot come
  // from it.
  w.script("[]");
  w.app.chat().new_chat();
  w.app.chat().open_session(id);
  ASSERT_TRUE(w.wait([&] { return w.chat().session_id == id; }));
  ASSERT_EQ(w.chat().turns.size(), 1u);
  const auto* reopened = std::get_if<chat::Answered>(&w.turn(0).answer);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->text, "B [1], A [2]");
  EXPECT_EQ(reopened->sources.size(), 2u);
  EXPECT_TRUE(w.turn(0).answer_recorded);
  EXPECT_EQ(label("chat-card-0", 0), "[1]");
  EXPECT_TRUE(label("chat-card-0", 2).startsWith("B /"));
}

// Holds back the companion's reply to "chat new" with a file used as a gate and moves the page on
// in the meantime. Three cases follow: two questions before the chat has an id, a new chat begun
// while a record is under way, and an opening that is overtaken.
TEST(ChatPage, LateAnswersNeverTouchTheChatThePageMovedTo) {
  ChatWindow w;
  w.book("A", kLonely + "\n");
  const fs::path gate = w.env.tmp / "gate";
  // The first record's `chat new` waits for the gate; the turns of that chat wait for its id.
  w.script(nlohmann::json::array(
               {{{"match", {"--json", "chat", "new"}}, {"delay_until", gate.string()}, {"stdout", {"{\"id\":\"S1\"}"}}},
                {{"match", {"--json", "chat", "add"}}, {"stdout", {"{\"turn\":\"T\"}"}}},
                {{"match", {"--json", "chat", "show"}}, {"stdout", {"[]"}}},
                {{"match", {"--json", "answer"}}, {"stdout", {"{\"event\":\"done\",\"\xe8\xaf\x9d\":\"x\"}"}}}})
               .dump());
  w.standin.log();
  w.app.chat().ask(kLonely);
  ASSERT_TRUE(w.wait([&] { return w.chat().turns.size() == 1; }));
  // Asked while the gate is still closed, so two turns exist before their chat has an id. Neither
  // may start a second chat.
  w.app.chat().ask(kLonely + "\xe7\x9a\x84");  // 孤独的
  ASSERT_TRUE(w.wait([&] { return w.chat().turns.size() == 2; }));
  tsm_test::write_file(gate, "");
  ASSERT_TRUE(w.wait([&] { return w.turn(0).turn_id && w.turn(1).turn_id; }));
  EXPECT_EQ(w.chat().session_id, "S1");
  std::size_t news = 0;
  for (const auto& call : w.standin.logged()) {
    if (starts(call, {"--json", "chat", "new"})) ++news;
    if (starts(call, {"--json", "chat", "add"})) {
      // The arguments count from 0: --json, chat, add, and then the session at 3.
      EXPECT_EQ(call["args"][3], "--session=S1");
    }
  }
  EXPECT_EQ(news, 1u);  // overlapping first records made one chat

  // A record that returns after a new chat leaves the new chat without an id.
  fs::remove(gate);
  w.app.chat().new_chat();
  w.app.chat().ask(kLonely);
  ASSERT_TRUE(w.wait([&] { return w.chat().turns.size() == 1; }));
  w.app.chat().new_chat();
  // Opened once the page is on another chat, so the reply to the question before arrives too late
  // for the page.
  tsm_test::write_file(gate, "");
  auto adds = [&] {
    std::size_t n = 0;
    for (const auto& call : w.standin.logged()) n += starts(call, {"--json", "chat", "add"}) ? 1 : 0;
    return n;
  };
  // Two adds came from the first part; the third is the record of the abandoned chat. It is still
  // stored, though the page has left it.
  ASSERT_TRUE(w.wait([&] { return adds() == 3; }));
  // Background work is finished and a pass run before the check, so a late reply has had its
  // chance to set the id wrongly.
  tsm_desktop_test::finish_background_work();
  w.pass();
  EXPECT_FALSE(w.chat().session_id);

  // An open overtaken by a new chat is dropped when it returns.
  w.app.chat().open_session("S1");
  // Follows the opening directly, with no wait between, so the opening's reply comes back to a
  // page that has already moved on.
  w.app.chat().new_chat();
  tsm_desktop_test::finish_background_work();
  w.pass();
  EXPECT_FALSE(w.chat().session_id);
}

// Scripts the companion's replies for the history side: a list shorter than its stated total, a
// search typed in steps, a refused delete, and a clearing whose count changes between question and
// answer.
TEST(ChatPage, HistoryPagesSearchesAndClearsOnlyWhatWasCounted) {
  ChatWindow w;
  // Builds one page of the list as the companion prints it. The ids continue from the offset, so
  // the page at 30 holds c30 to c59 and no id occurs on two pages.
  auto page = [](std::uint64_t total, std::uint64_t offset, std::size_t n, const std::string& prefix) {
    nlohmann::json sessions = nlohmann::json::array();
    for (std::size_t i = 0; i < n; ++i) {
      sessions.push_back({{"id", prefix + std::to_string(offset + i)}, {"title", prefix + std::to_string(offset + i)},
                          {"scope", ""}, {"created_ms", 0}, {"updated_ms", 0}, {"turns", 1}});
    }
    return nlohmann::json({{"total", total}, {"offset", offset}, {"sessions", sessions}}).dump();
  };
  auto ls = [](std::uint64_t offset) {
    return nlohmann::json({"--json", "chat", "ls", "--limit", "30", "--offset", std::to_string(offset)});
  };
  nlohmann::json script = nlohmann::json::array();
  script.push_back({{"match", ls(0).get<std::vector<std::string>>()}, {"stdout", {page(75, 0, 30, "c")}}});
  script.push_back({{"match", ls(30).get<std::vector<std::string>>()}, {"stdout", {page(75, 30, 30, "c")}}});
  // The last page brings 10 chats where the total of 75 leaves room for 15. The list therefore
  // ends at 30 + 30 + 10 = 70, and the gap must say that 5 are missing.
  script.push_back({{"match", ls(60).get<std::vector<std::string>>()}, {"stdout", {page(75, 60, 10, "c")}}});
  // Stands ahead of the shorter "rm --all", whose words also begin this call. It reports 4 chats
  // to remove where the count gave 3, and none removed.
  script.push_back({{"match", {"--json", "chat", "rm", "--all", "--yes"}},
                    {"stdout", {"{\"changed\":true,\"would_remove\":4,\"removed\":0}"}}});
  script.push_back({{"match", {"--json", "chat", "rm", "--all"}}, {"stdout", {"{\"would_remove\":3}"}}});
  script.push_back({{"match", {"--json", "chat", "rm", "--", "c1"}},
                    {"stdout", {"{\"error\":{\"code\":\"chat.x\",\"message\":\"refused here\"}}"}}});
  w.script(script.dump());
  w.app.chat().reload_history();
  ASSERT_TRUE(w.wait([&] { return !w.chat().history_loading; }));
  EXPECT_EQ(w.chat().sessions.size(), 70u);
  EXPECT_EQ(w.chat().history_gap, (HistoryGap{HistoryGap::Kind::missing, 5}));
  EXPECT_TRUE(w.find("chat-hist-missing"));

  // A search asks with its text as one argument, and only once the typing rests.
  std::function<void()> fire;
  // Replaces the pause after typing by storing its callback, so the test decides when a pause ends
  // and need not wait.
  w.app.chat().search_timer = [&](std::chrono::milliseconds, std::function<void()> f) { fire = std::move(f); };
  w.standin.log();
  w.app.chat().search_changed("a b");
  // Copied because the next change of the text overwrites `fire`, and the older callback is to be
  // run after the newer one has been set.
  auto first = fire;
  w.app.chat().search_changed(" a b ");  // the same query: nothing
  w.app.chat().search_changed("a c");
  first();  // an older pause ends: nothing
  fire();
  tsm_desktop_test::finish_background_work();
  w.pass();
  std::size_t searches = 0;
  for (const auto& call : w.standin.logged()) {
    if (starts(call, {"--json", "chat", "ls"})) {
      // Argument 6 is the offset. A search may read several pages, so only the one at offset 0
      // counts as a new search.
      searches += call["args"][6] == "0" ? 1 : 0;
      EXPECT_EQ(call["args"].back(), "--q=a c");
    }
  }
  EXPECT_EQ(searches, 1u);

  // A delete the companion refused with exit status 0 is an error.
  w.app.chat().remove_session("c1");
  // The toast can be read at leisure, since ChatWindow has switched off the timer that would take
  // it away.
  ASSERT_TRUE(w.wait([&] { return w.app.toast().text.has_value(); }));
  EXPECT_EQ(w.app.toast().text.value_or(""), "refused here");

  // Clearing: the go button does nothing until the count has arrived; a count that changed at the
  // last moment clears nothing.
  w.app.chat().clear_pressed();
  // Called directly after clear_pressed(), before the count can have come back, so the state must
  // stay idle.
  w.app.chat().clear_all();
  EXPECT_EQ(w.chat().clear_state.kind, ClearAllState::Kind::idle);
  w.pass();
  EXPECT_EQ(w.find<QLabel>("chat-clear-go")->text(), "Counting\xe2\x80\xa6");
  ASSERT_TRUE(w.wait([&] { return w.chat().clear_count == 3u; }));
  EXPECT_EQ(w.find<QLabel>("chat-clear-go")->text(), "Clear all");
  // Now the count of 3 is known and the click sends the clearing. The scripted reply then says 4,
  // so the list must stay and the toast must give the new number.
  QTest::mouseClick(w.find("chat-clear-go"), Qt::LeftButton);
  ASSERT_TRUE(w.wait([&] { return w.chat().clear_state.kind == ClearAllState::Kind::idle && !w.chat().clear_confirm_open; }));
  tsm_desktop_test::finish_background_work();
  w.pass();
  EXPECT_EQ(w.app.toast().text.value_or(""), i18n::trf("chat.clear_changed", {{"now", "4"}}));
  EXPECT_FALSE(w.chat().sessions.empty());
  for (const auto& call : w.standin.logged()) {
    if (starts(call, {"--json", "chat", "rm", "--all", "--yes"})) {
      // --expect passes on the count that was shown when the clearing was confirmed, which lets
      // the companion compare it with what it would remove now.
      EXPECT_EQ(call["args"], nlohmann::json({"--json", "chat", "rm", "--all", "--yes", "--expect", "3"}));
    }
  }
}

// Walks through the question before a delete twice, first withdrawn and then confirmed, and counts
// the delete calls that reach the companion each time.
TEST(ChatPage, DeletingAChatAsksFirstSinceItCannotBeGotBack) {
  ChatWindow w;
  w.book("A", kLonely + "\xe4\xb8\x80\n");
  w.app.chat().ask(kLonely);
  ASSERT_TRUE(w.wait([&] { return w.chat().sessions.size() == 1; }));
  w.pass();
  w.standin.log();
  // Counts the calls since log() that begin with "chat rm", whatever chat they name.
  const auto deletes = [&] {
    std::size_t n = 0;
    for (const auto& call : w.standin.logged()) n += starts(call, {"--json", "chat", "rm"}) ? 1 : 0;
    return n;
  };
  const auto remove = [&] {
    // The enter event stands for the pointer coming onto the row, and only after it is the ×
    // required to be visible. sendEvent() delivers it before returning, so the × can be looked up
    // on the next line.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w.find("chat-hist-0"), &enter);
    QWidget* x = w.find("chat-hist-rm-0");
    ASSERT_TRUE(x != nullptr && x->isVisible());
    QTest::mouseClick(x, Qt::LeftButton);
    w.pass();
  };
  // The × asks; withdrawing the question deletes nothing.
  remove();
  EXPECT_TRUE(w.find("chat-hist-rm-ask-0") && w.find("chat-hist-rm-ask-0")->isVisible());
  // A delete sent too early would run in the background, so that work is finished before the count
  // is held to be zero.
  tsm_desktop_test::finish_background_work();
  EXPECT_EQ(deletes(), 0u);
  QTest::mouseClick(w.find("chat-hist-rm-no-0"), Qt::LeftButton);
  w.pass();
  QWidget* asked = w.find("chat-hist-rm-ask-0");
  // After the refusal the question may be either gone or hidden; both count as closed.
  EXPECT_TRUE(asked == nullptr || !asked->isVisible());
  EXPECT_EQ(w.chat().sessions.size(), 1u);
  // Confirmed, the chat goes.
  remove();
  QTest::mouseClick(w.find("chat-hist-rm-yes-0"), Qt::LeftButton);
  // The list must be empty and its loading over, so the count below is taken after the delete and
  // the reload that follows it.
  ASSERT_TRUE(w.wait([&] { return w.chat().sessions.empty() && !w.chat().history_loading; }));
  EXPECT_EQ(deletes(), 1u);
  EXPECT_FALSE(w.chat().remove_confirm);
}

// Whatever part of the page draws a field, a change of that field shows at the next pass: the
// conversation, the project chips and the history list, each case from the same staged page.
TEST(ChatPage, EachFieldItDrawsShowsItsChange) {
  // Sets the page's state by hand, one changed field at a time, and checks that the widgets
  // follow. Nothing is asked of the companion for the cases themselves.
  ChatWindow w;
  // The first loading of the history must be over before staging, or its reply could overwrite the
  // staged fields.
  ASSERT_TRUE(w.wait([&] { return !w.chat().history_loading; }));
  tsm_desktop_test::finish_background_work();
  auto hit = [](const std::string& project, const std::string& card) {
    chat::AskHit h;
    h.project_name = project;
    h.project_path = "/books/" + project;
    h.card_id = card;
    h.title = "title " + card;
    h.path = card + ".md";
    h.snippet = "snippet " + card;
    return h;
  };
  ChatState base;
  Turn streaming;
  streaming.key = 1;
  streaming.question = "first question";
  streaming.said = i18n::Phrase::of("chat.failed");
  streaming.errors = {i18n::Phrase(std::string("a note"))};
  // The hits belong to two projects, A and B, so the filter has a chip for each; the second chip,
  // chat-proj-1, is the one for B.
  streaming.hits = {hit("A", "a"), hit("B", "b")};
  streaming.answer = chat::Streaming{"ab"};
  Turn answered;
  answered.key = 2;
  answered.question = "second question";
  answered.said = i18n::Phrase(std::string("found"));
  answered.hits = {hit("A", "c")};
  // The source names the same project path and card id as the turn's hit, so that card is citation
  // 1 of the turn with key 2, the pair that the focus case uses.
  answered.answer = chat::Answered{"so [1]", {{1, "/books/A", "c"}}};
  answered.answer_recorded = true;
  base.turns = {streaming, answered};
  base.turn_seq = 3;
  base.sessions = {{"s1", "one", "", 0, 0, 1}, {"s2", "two", "", 0, 0, 1}};
  base.history_total = 2;

  // True only for a visible label whose text matches exactly, within a visible widget of that id.
  // A missing widget gives false, so a case fails without a crash.
  auto label_in = [&](const char* id, const QString& text) {
    QWidget* box = w.find(id);
    if (box == nullptr || !box->isVisible()) return false;
    for (const QLabel* l : box->findChildren<QLabel*>()) {
      if (l->isVisible() && l->text() == text) return true;
    }
    return false;
  };
  auto shown = [&](const char* id) { return w.find(id) != nullptr && w.find(id)->isVisible(); };
  // An absent widget gives an empty role, which equals none of the roles compared below.
  auto role = [&](const char* id) { return w.find(id) ? w.find(id)->property("role").toString() : QString(); };
  struct Case {
    const char* field;
    std::function<void(ChatState&)> change;
    std::function<bool()> drawn;
  };
  // Each case names a field, changes it and tells how the change looks. Some changes keep a length
  // or a number, such as "ab" to "cd" or one note for another, so a page that compared sizes alone
  // would miss them.
  const std::vector<Case> cases = {
      {"a turn's question", [](ChatState& s) { s.turns[0].question = "asked again"; },
       [&] { return label_in("chat-turn-0", "asked again"); }},
      {"a turn's opening line", [](ChatState& s) { s.turns[1].said = i18n::Phrase(std::string("found more")); },
       [&] { return label_in("chat-turn-1", "found more"); }},
      {"a note under a turn, as many as before", [](ChatState& s) { s.turns[0].errors[0] = i18n::Phrase(std::string("b note")); },
       [&] { return label_in("chat-turn-0", "\xc2\xb7 b note"); }},
      {"a hit's title", [](ChatState& s) { s.turns[0].hits[0].title = "retitled"; },
       [&] { return label_in("chat-card-0", "retitled"); }},
      {"streamed text of the same length", [](ChatState& s) { s.turns[0].answer = chat::Streaming{"cd"}; },
       [&] { return label_in("chat-turn-0", "cd"); }},
      {"a failed answer's way out", [](ChatState& s) {
         // With the action retry the failure shows a way out; with none, as in the earlier tests,
         // it shows nothing to press.
         s.turns[0].answer = chat::Failed{i18n::Phrase(std::string("gone")), chat::FailAction::retry};
       }, [&] { return shown("chat-answer-exit-0"); }},
      {"the cited card in focus", [](ChatState& s) { s.cite_focus = CiteFocus{true, 2, 1}; },
       [&] { return role("chat-card-1000") == "chat-card-lit"; }},
      {"the question being searched", [](ChatState& s) { s.pending_question = "searching this"; },
       [&] { return label_in("chat-pending", "searching this"); }},
      {"the project filter", [](ChatState& s) { s.filter_project = "B"; },
       [&] { return role("chat-proj-1") == "chat-chip-on" && role("chat-proj-all") == "chat-chip"; }},
      {"a chat's title", [](ChatState& s) { s.sessions[1].title = "renamed"; },
       [&] { return shown("chat-hist-1") && w.find("chat-hist-1")->findChild<ui::ElidedLabel*>()->full_text() == "renamed"; }},
      {"the open chat", [](ChatState& s) { s.session_id = "s2"; }, [&] { return role("chat-hist-1") == "chat-hist-row-open"; }},
      {"the chat asked about", [](ChatState& s) { s.remove_confirm = "s1"; }, [&] { return shown("chat-hist-rm-ask-0"); }},
      {"the chats the list lacks", [](ChatState& s) { s.history_gap = HistoryGap{HistoryGap::Kind::missing, 3}; },
       [&] { return shown("chat-hist-missing") && w.find<QLabel>("chat-hist-missing")->text().contains('3'); }},
      {"the clearing under way", [](ChatState& s) { s.clear_state = ClearAllState{ClearAllState::Kind::clearing, 0}; },
       [&] { return label_in("chat-side", ui::trq("chat.clearing")); }},
      {"the history's loading", [](ChatState& s) { s.history_loading = true; },
       [&] { return label_in("chat-side", ui::trq("chat.hist_loading")); }},
      {"the history search", [](ChatState& s) { s.search_open = true; }, [&] { return role("chat-hist-search") == "chat-icon-button-on"; }},
  };
  // Starts from a full copy of the base state, so no case sees what the one before it changed.
  auto stage = [&](const std::function<void(ChatState&)>& change) {
    ChatState& s = tsm_desktop_test::state_of(w.app.chat());
    const Generation changes = s.changes;  // state_of counted this change
    s = base;
    change(s);
    // Copying the base also overwrote the change counter with the base's value. Putting the saved
    // one back keeps the change that state_of counted, by which the page can tell that it must
    // draw again.
    s.changes = changes;
    w.pass();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The unchanged base is drawn and tested first, so a check that would hold without the change
    // is caught.
    stage([](ChatState&) {});
    EXPECT_FALSE(c.drawn());
    stage(c.change);
    EXPECT_TRUE(c.drawn());
  }
  // The language is not the chat's state, yet the conversation follows it.
  stage([](ChatState&) {});
  // The opening line of the first turn was staged as a phrase key and not as fixed text, so it can
  // be read again in another language. The English wording is kept here to show later that it has
  // gone.
  const QString english = ui::trq("chat.failed");
  ASSERT_TRUE(label_in("chat-turn-0", english));
  // The language changes with no new staging in between, so the redrawing must come from the
  // language alone.
  w.app.shell().set_lang(false);
  w.pass();
  EXPECT_FALSE(label_in("chat-turn-0", english));
  EXPECT_TRUE(label_in("chat-turn-0", ui::trq("chat.failed")));
}

}  // namespace
