// The stand-in's answers to a question (ask, answer) and its chat history (chat new, add, answer,
// ls, show, rm) as whole processes, with the arguments the chat page sends.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "common/utf8.h"
#include "companion/tests/book_fixture.h"
#include "companion/tests/chat_server.h"
#include "companion/passage.h"
#include "companion/tests/run_standin.h"
#include "desktop/i18n/i18n.h"
#include "workspace/templates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::run_standin;

class ChatCommands : public tsm_test::StandinDataTest {
 protected:
  void SetUp() override {
    const std::pair<const char*, std::vector<std::pair<std::string, std::string>>> books[] = {
        {"\xe9\x9b\xa8\xe4\xb9\xa6",  // 雨书
         {{"\xe7\x8b\xac\xe5\xb1\x85.md",  // 独居.md
           "\xe4\xb8\x80\xe4\xb8\xaa\xe4\xba\xba\xe4\xbd\x8f\xe4\xb9\x85\xe4\xba\x86\xef\xbc\x8c"
           "\xe5\xad\xa4\xe7\x8b\xac\xe5\x83\x8f\xe9\x9b\xa8\xe4\xb8\x80\xe6\xa0\xb7\xe8\x90\xbd\xe4\xb8\x8b\xe6\x9d\xa5\xe3\x80\x82\n"},
          // 一个人住久了，孤独像雨一样落下来。
          {"\xe9\x97\xb2\xe8\xaf\x9d/\xe6\x99\xb4.md",  // 闲话/晴.md
           "\xe5\xa4\xa9\xe6\x99\xb4\xe4\xba\x86\xe3\x80\x82\n"},  // 天晴了。
          {"\xe8\xb0\x88\xe6\xb3\xa8\xe6\x84\x8f.md",  // 谈注意.md
           "\xe6\xb3\xa8\xe6\x84\x8f\xe5\x8a\x9b\xe6\x98\xaf\xe7\xa8\x80\xe7\xbc\xba\xe7\x9a\x84\xe3\x80\x82"
           "\xe5\xad\xa4\xe7\x8b\xac\xe7\x9a\x84\xe4\xba\xba\xe6\x9b\xb4\xe4\xb8\x93\xe6\xb3\xa8\xe3\x80\x82\n"}}},
        // 注意力是稀缺的。孤独的人更专注。
        {"\xe6\x99\xb4\xe4\xb9\xa6",  // 晴书
         {{"\xe4\xbf\xa1.md",  // 信.md
           "\xe3\x80\x8a\xe7\x9f\xb3\xe6\xa1\xa5\xe8\xbe\xb9\xe7\x9a\x84\xe4\xbf\xa1\xe3\x80\x8b\xe5\x86\x99\xe4\xba\x8e"
           "\xe5\xad\xa4\xe7\x8b\xac\xe7\x9a\x84\xe5\x86\xac\xe5\xa4\xa9\xe3\x80\x82\n"}}},
        // 《石桥边的信》写于孤独的冬天。
    };
    for (const auto& [title, files] : books) {
      auto made = tessomar_workspace::create_project_unique_at(data_, data_ / "projects", title, "blank");
      ASSERT_TRUE(made) << made.error().to_string();
      for (const auto& [rel, text] : files) {
        fs::create_directories((*made / rel).parent_path());
        tsm_test::write_file(*made / rel, text);
      }
      tsm_test::rescan(*made);
      roots_.push_back(made->string());
    }
  }

  static json one(const tsm_test::Ran& r) {
    auto lines = tsm_test::json_lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
    return lines.empty() ? json() : json(lines.back());
  }
  json ask(const std::string& q) {
    auto r = run_standin({"--json", "ask", "--all", "--limit", "20", "--ai", "--", q});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return one(r);
  }
  json ok(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
    auto r = run_standin(args, input);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return one(r);
  }

  std::vector<std::string> roots_;
};

const std::string kLonely = "\xe5\xad\xa4\xe7\x8b\xac";  // 孤独

TEST_F(ChatCommands, AskRanksPassagesAcrossProjects) {
  // 我以前怎么写过孤独？: only 孤独 carries the question; all three cards that hold it are found.
  const json r = ask("\xe6\x88\x91\xe4\xbb\xa5\xe5\x89\x8d\xe6\x80\x8e\xe4\xb9\x88\xe5\x86\x99\xe8\xbf\x87" + kLonely +
                             "\xef\xbc\x9f");
  ASSERT_EQ(r["total"], 3) << r.dump();
  EXPECT_EQ(r["index_state"], "ready");
  EXPECT_EQ(r["has_more"], false);
  EXPECT_TRUE(r["next_offset"].is_null());
  EXPECT_EQ(r["errors"], json::array());
  std::set<std::string> projects;
  for (const auto& hit : r["hits"]) {
    projects.insert(hit["project_path"]);
    EXPECT_FALSE(hit["project_id"].get<std::string>().empty());
    EXPECT_TRUE(fs::is_regular_file(fs::path(hit["project_path"].get<std::string>()) / hit["path"].get<std::string>()))
        << hit.dump();
    // The marked part of the snippet is the word found, counted in characters.
    const std::u32string snippet = tessomar_common::utf8::to_u32(hit["snippet"].get<std::string>());
    const auto from = hit["match_span"][0].get<std::size_t>(), to = hit["match_span"][1].get<std::size_t>();
    EXPECT_EQ(tessomar_common::utf8::from_u32(snippet.substr(from, to - from)), kLonely) << hit.dump();
    EXPECT_EQ(hit["dims"]["terms"], json::array({kLonely}));
    EXPECT_EQ(hit["matched_by"][0]["leg"], "lexical");
  }
  EXPECT_EQ(projects, (std::set<std::string>{roots_[0], roots_[1]}));

  // A quoted title is looked up whole and ranks its card first.
  const json title = ask("\xe3\x80\x8a\xe7\x9f\xb3\xe6\xa1\xa5\xe8\xbe\xb9\xe7\x9a\x84\xe4\xbf\xa1\xe3\x80\x8b"
                                 "\xe5\x87\xba\xe7\x8e\xb0\xe5\x9c\xa8\xe5\x93\xaa\xe5\x87\xa0\xe5\xa4\x84");
  ASSERT_GE(title["total"], 1) << title.dump();
  EXPECT_EQ(title["hits"][0]["project_path"], roots_[1]);
  EXPECT_EQ(title["hits"][0]["matched_by"][0]["leg"], "exact");

  // The limit cuts the list and says where more would begin.
  auto limited = run_standin({"--json", "ask", "--all", "--limit", "2", "--", kLonely});
  const json cut = one(limited);
  EXPECT_EQ(cut["hits"].size(), 2u);
  EXPECT_EQ(cut["total"], 3);
  EXPECT_EQ(cut["has_more"], true);
  EXPECT_EQ(cut["next_offset"], 2);
}

TEST_F(ChatCommands, TypstCardsAreSearchedByWhatTheyShow) {
  // 时间是相对的: the card's words among its layout code.
  tsm_test::write_file(fs::path(roots_[0]) / "\xe7\x9b\xb8\xe5\xaf\xb9.typ",  // 相对.typ
                       "#set page(paper: \"a4\", margin: 2cm)\n#set par(first-line-indent: 2em)\n"
                       "#show heading: set text(font: \"Noto Serif\")\n= \xe6\x97\xb6\xe9\x97\xb4\n#v(0.3em)\n"
                       "\xe6\x97\xb6\xe9\x97\xb4\xe6\x98\xaf\xe7\x9b\xb8\xe5\xaf\xb9\xe7\x9a\x84\xef\xbc\x8c"
                       "#text(weight: \"bold\")[first light] came late.\n");
  tsm_test::rescan(roots_[0]);
  // Words of the code are no hits: a parameter's name, a function's, a value.
  for (const char* code : {"indent", "paper", "heading", "weight", "Serif"}) {
    EXPECT_EQ(ask(code)["total"], 0) << code;
  }
  // The card's own words are, and no snippet or passage holds its code.
  for (const std::string& q : {std::string("first"), std::string("\xe6\x97\xb6\xe9\x97\xb4")}) {  // 时间
    const json r = ask(q);
    ASSERT_EQ(r["total"], 1) << q << ": " << r.dump();
    const std::string snippet = r["hits"][0]["snippet"];
    for (const char* mark : {"#set", "#show", "#v(", "#text", "first-line", "weight"}) {
      EXPECT_EQ(snippet.find(mark), std::string::npos) << q << ": " << snippet;
    }
  }
}

// Passages read as prose: the lists, quotes, emphasis, links and code marks of Markdown and the
// marks and calls of Typst are taken off, the words kept in order with single spaces.
TEST_F(ChatCommands, PassagesHoldNoMarksOfEitherMarkup) {
  const fs::path root(roots_[0]);
  tsm_test::write_file(root / "旅行.md",
                       "# 旅行\n\n1. 在机场买一本地图册。\n2. 到了旅馆，先看**窗外**的河。\n\n"
                       "- 河边有*铜框*的窗。\n- [x] 写信给[外婆](https://example.com)。\n\n"
                       "> 旅馆的老板说：\n> > 河水很冷。\n\n用 `地图` 认路，~~迷路~~到了河边。\n");
  tsm_test::write_file(root / "清漆.typ",
                       "= 清漆\n#set text(lang: \"zh\")\n- 窗框上了 #strong[varnish] 和 *铜框*，河面发亮。\n"
                       "+ 第二遍 _清漆_ 干了。\n/ 河: 窗外的河。\n");
  tsm_test::rescan(root);
  const std::vector<std::string> marks = {"**", "*", "~~", "`", "#", "](", "[", "> ", "- ", "+ ", "1.", "2.", "/ ",
                                          "  ", "strong", "_"};
  std::size_t passages = 0;
  for (const std::string& q : {std::string("河"), std::string("窗"), std::string("地图"), std::string("varnish")}) {
    const json r = ask(q);
    for (const auto& hit : r["hits"]) {
      const std::string snippet = hit["snippet"];
      ++passages;
      for (const std::string& mark : marks) {
        EXPECT_EQ(snippet.find(mark), std::string::npos) << q << " holds \"" << mark << "\": " << snippet;
      }
      for (std::string_view line : tessomar_common::utf8::lines(snippet)) {
        EXPECT_EQ(line, tessomar_common::utf8::trim(line)) << q << ": " << snippet;
      }
    }
  }
  EXPECT_GE(passages, 4u);
  // The words are the card's, in order: the Typst call's content stands among its neighbours.
  const json v = ask("varnish");
  ASSERT_GE(v["total"], 1) << v.dump();
  EXPECT_NE(v["hits"][0]["snippet"].get<std::string>().find("窗框上了 varnish 和铜框，河面发亮。"), std::string::npos)
      << v.dump();
}

TEST_F(ChatCommands, ShortAndOddQuestionsGoThroughTheIndex) {
  struct Case {
    std::string question;
    std::size_t total;
  };
  const Case cases[] = {
      {"\xe9\x9b\xa8", 1},                    // 雨: one character
      {"\xe5\xa4\xa9\xe6\x99\xb4", 1},        // 天晴: two characters
      {"\xe7\x9a\x84", 2},                    // 的: no content word, still looked up whole
      {"--all", 0},                           // looks like a flag, is a question
      {"\xe9\x9b\xaa\xe5\xb1\xb1", 0},        // 雪山: nowhere
  };
  for (const Case& c : cases) {
    const json r = ask(c.question);
    EXPECT_EQ(r["total"], c.total) << c.question << ": " << r.dump();
    EXPECT_FALSE(r["said"].get<std::string>().empty());
  }
  auto blank = run_standin({"--json", "ask", "--all", "--", "  "});
  EXPECT_EQ(blank.exit_code, 2);
}

TEST_F(ChatCommands, TheLocalEngineWritesTheAnswerAndItsCitesNameThePassages) {
  const json r = ask(kLonely);
  ASSERT_GE(r["hits"].size(), 2u) << r.dump();
  const std::string hits = r["hits"].dump();
  // The engine cites the second passage, then the first, then the second again and a number no
  // passage has.
  tsm_test::ChatServer server({tsm_test::chat_reply("\u7b2c\u4e8c\u6bb5 [2]\n\u7b2c\u4e00\u6bb5 [1] [2] [9]")});
  tsm_test::write_file(data_ / "engine.json",
                       json{{"address", "http://127.0.0.1:" + std::to_string(server.port())}, {"timeout_seconds", 60}}.dump());
  auto streamed = run_standin({"--json", "answer", "--stream", "--", kLonely}, hits);
  EXPECT_EQ(streamed.exit_code, 0) << streamed.out << streamed.err;
  auto lines = tsm_test::json_lines(streamed.out);
  ASSERT_EQ(lines.size(), 3u) << streamed.out;  // two lines of the answer, then the whole of it
  EXPECT_EQ(lines[0]["s"].get<std::string>() + lines[1]["s"].get<std::string>(), lines[2]["\u8bdd"]);
  const json& first = r["hits"][0];
  const json& second = r["hits"][1];
  EXPECT_EQ(lines[2]["event"], "done");
  EXPECT_EQ(lines[2]["\u51fa\u5904"], json::array({json::array({2, second["project_path"], second["card_id"]}),
                                                     json::array({1, first["project_path"], first["card_id"]})}));
  // The question and the passages reach the engine.
  const std::string asked = server.requests().at(0)["messages"][1]["content"];
  EXPECT_NE(asked.find(kLonely), std::string::npos);
  EXPECT_NE(asked.find(first["snippet"].get<std::string>()), std::string::npos);

  // An engine that fails says so, and nothing is quoted as an answer.
  tsm_test::ChatServer broken({tsm_test::Reply{tsm_test::Reply::Kind::answer, 500, "{}"}});
  tsm_test::write_file(data_ / "engine.json",
                       json{{"address", "http://127.0.0.1:" + std::to_string(broken.port())}, {"timeout_seconds", 60}}.dump());
  auto failed = run_standin({"--json", "answer", "--stream", "--", kLonely}, hits);
  EXPECT_NE(failed.exit_code, 0);
  auto out = tsm_test::json_lines(failed.out);
  ASSERT_EQ(out.size(), 1u) << failed.out;
  EXPECT_EQ(out[0]["error"]["code"], "ai.engine_failed");
}

TEST_F(ChatCommands, AnswerStreamsTheQuotedPassagesThenSaysNoEngine) {
  const json r = ask(kLonely);
  const std::string hits = r["hits"].dump();
  auto streamed = run_standin({"--json", "answer", "--stream", "--", kLonely}, hits);
  EXPECT_NE(streamed.exit_code, 0);
  auto lines = tsm_test::json_lines(streamed.out);
  ASSERT_EQ(lines.size(), 5u) << streamed.out;  // the opening, three passages, the error
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["event"], "delta");
    EXPECT_FALSE(lines[i]["s"].get<std::string>().empty());
  }
  EXPECT_EQ(lines[1]["s"].get<std::string>().rfind("[1] ", 0), 0u);
  EXPECT_EQ(lines[3]["s"].get<std::string>().rfind("[3] ", 0), 0u);
  EXPECT_EQ(lines.back()["error"]["code"], "ai.no_engine");
  // No engine is named here, and the message says so rather than that one did not answer.
  const std::string message = lines.back()["error"]["message"].get<std::string>();
  EXPECT_NE(message.find("\u6ca1\u6709\u8bbe\u7f6e"), std::string::npos) << message;  // 没有设置

  for (const std::string bad : {"", "[]", "{\"hits\":1}"}) {
    auto refused = run_standin({"--json", "answer", "--stream", "--", kLonely}, bad);
    auto out = tsm_test::json_lines(refused.out);
    ASSERT_EQ(out.size(), 1u) << bad;
    EXPECT_EQ(out[0]["error"]["code"], "invalid_request") << bad;
  }
}

TEST_F(ChatCommands, HistoryKeepsTurnsAnswersAndTitles) {
  const std::string chat = ok({"--json", "chat", "new", "--book=  scope "})["id"];
  const std::string hits = "[{\"project_id\":\"p\",\"x\":[1, 2]}]";
  const json first = ok({"--json", "chat", "add", "--session=" + chat, "--ask=--all\n" + kLonely, "--said=-x"}, hits);
  EXPECT_EQ(first["seq"], 1);
  const json second = ok({"--json", "chat", "add", "--session", chat, "--ask", "b", "--said", "s"}, "[]");
  EXPECT_EQ(second["seq"], 2);
  const std::string cites = "[[1,\"/p\",\"c\"]]";
  ok({"--json", "chat", "answer", "--turn=" + first["turn"].get<std::string>(), "--cites=" + cites}, " \xe7\xad\x94 [1]\n");

  const json turns = ok({"--json", "chat", "show", "--", chat});
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0]["id"], first["turn"]);
  EXPECT_EQ(turns[0]["session_id"], chat);
  EXPECT_EQ(turns[0]["ask"], "--all\n" + kLonely);
  EXPECT_EQ(turns[0]["said"], "-x");
  EXPECT_EQ(turns[0]["hits_json"], hits);  // byte for byte
  EXPECT_EQ(turns[0]["answer"], " \xe7\xad\x94 [1]\n");
  EXPECT_EQ(turns[0]["cites_json"], cites);
  EXPECT_EQ(turns[1]["answer"], "");
  EXPECT_EQ(turns[1]["cites_json"], "[]");

  const json page = ok({"--json", "chat", "ls", "--limit", "30", "--offset", "0"});
  ASSERT_EQ(page["sessions"].size(), 1u);
  const auto& s = page["sessions"][0];
  EXPECT_EQ(s["title"], "--all");  // the first line that is not blank
  EXPECT_EQ(s["scope"], "  scope ");
  EXPECT_EQ(s["turns"], 2);
  EXPECT_GE(s["updated_ms"].get<std::int64_t>(), s["created_ms"].get<std::int64_t>());

  struct Refusal {
    std::vector<std::string> args;
    std::optional<std::string> input;
    int exit_code;
    const char* code;
  };
  const Refusal refusals[] = {
      {{"--json", "chat", "add", "--session=nope", "--ask=q"}, "[]", 1, "chat.not_found"},
      {{"--json", "chat", "add", "--session=" + chat, "--ask=q"}, "{}", 2, "usage.bad_arguments"},
      {{"--json", "chat", "add", "--session", chat, "--ask", "-q"}, "[]", 2, "usage.missing_value"},
      {{"--json", "chat", "answer", "--turn=nope"}, "a", 1, "chat.not_found"},
      {{"--json", "chat", "answer", "--turn=" + second["turn"].get<std::string>(), "--cites=[[1,\"p\"]]"}, "a", 2,
       "usage.bad_arguments"},
      {{"--json", "chat", "show", "--", "nope"}, std::nullopt, 1, "chat.not_found"},
      {{"--json", "chat", "rm", "--", "nope"}, std::nullopt, 1, "chat.not_found"},
  };
  for (const Refusal& r : refusals) {
    auto ran = run_standin(r.args, r.input);
    EXPECT_EQ(ran.exit_code, r.exit_code) << r.args.back() << ran.out;
    auto lines = tsm_test::json_lines(ran.out);
    ASSERT_EQ(lines.size(), 1u) << ran.out;
    EXPECT_EQ(lines[0]["error"]["code"], r.code) << r.args.back();
  }
  // Nothing refused was stored.
  EXPECT_EQ(ok({"--json", "chat", "show", "--", chat}).size(), 2u);
}

TEST_F(ChatCommands, HistoryPagesSearchesAndDeletes) {
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    ids.push_back(ok({"--json", "chat", "new"})["id"]);
    ok({"--json", "chat", "add", "--session=" + ids.back(), "--ask=question " + std::to_string(i), "--said=s"}, "[]");
  }
  // An answer is searched as well as titles and questions, ignoring ASCII case.
  const json answered = ok({"--json", "chat", "add", "--session=" + ids[3], "--ask=later", "--said=s"}, "[]");
  ok({"--json", "chat", "answer", "--turn=" + answered["turn"].get<std::string>()}, "Needle in the ANSWER");

  const json first = ok({"--json", "chat", "ls", "--limit", "10", "--offset", "0"});
  EXPECT_EQ(first["total"], 12);
  EXPECT_EQ(first["offset"], 0);
  ASSERT_EQ(first["sessions"].size(), 10u);
  EXPECT_EQ(first["sessions"][0]["id"], ids[3]);  // the chat changed last comes first
  const json rest = ok({"--json", "chat", "ls", "--limit", "10", "--offset", "10"});
  EXPECT_EQ(rest["offset"], 10);
  EXPECT_EQ(rest["sessions"].size(), 2u);
  std::set<std::string> seen;
  for (const auto* page : {&first, &rest}) {
    for (const auto& s : (*page)["sessions"]) seen.insert(s["id"]);
  }
  EXPECT_EQ(seen.size(), 12u);

  struct Search {
    std::string q;
    std::size_t total;
  };
  const Search searches[] = {
      {"needle", 1},          // an answer
      {"LATER", 1},           // a later turn's question
      {"question 1", 3},      // titles: 1, 10 and 11
      {"%", 0},               // a literal character, not a pattern
      {"question 11 ", 0},    // spaces and all
  };
  for (const Search& s : searches) {
    const json page = ok({"--json", "chat", "ls", "--limit", "30", "--offset", "0", "--q=" + s.q});
    EXPECT_EQ(page["total"], s.total) << s.q;
    EXPECT_EQ(page["sessions"].size(), s.total) << s.q;
  }

  EXPECT_EQ(ok({"--json", "chat", "rm", "--", ids[0]})["removed"], 1);
  EXPECT_EQ(ok({"--json", "chat", "ls"})["total"], 11);
}

TEST_F(ChatCommands, ClearingAllDeletesOnlyWhenTheCountHolds) {
  for (int i = 0; i < 3; ++i) {
    const std::string id = ok({"--json", "chat", "new"})["id"];
    ok({"--json", "chat", "add", "--session=" + id, "--ask=q", "--said=s"}, "[]");
  }
  EXPECT_EQ(ok({"--json", "chat", "rm", "--all"}), json({{"would_remove", 3}}));
  // A count that is not the store's deletes nothing and says what the count is now.
  const json refused = ok({"--json", "chat", "rm", "--all", "--yes", "--expect", "2"});
  EXPECT_EQ(refused, json({{"changed", true}, {"would_remove", 3}, {"removed", 0}}));
  EXPECT_EQ(ok({"--json", "chat", "ls"})["total"], 3);
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--json", "chat", "rm", "--all", "--yes"},
                                              {"--json", "chat", "rm", "--all", "--expect", "3"},
                                              {"--json", "chat", "rm", "--all", "--yes", "--expect", "-1"}}) {
    EXPECT_EQ(run_standin(bad).exit_code, 2) << bad.back();
  }
  EXPECT_EQ(ok({"--json", "chat", "ls"})["total"], 3);
  const json cleared = ok({"--json", "chat", "rm", "--all", "--yes", "--expect", "3"});
  EXPECT_EQ(cleared, json({{"changed", false}, {"would_remove", 3}, {"removed", 3}}));
  EXPECT_EQ(ok({"--json", "chat", "ls"})["sessions"], json::array());
  EXPECT_EQ(ok({"--json", "chat", "rm", "--all", "--yes", "--expect", "0"})["removed"], 0);
}

// A book like the demo's: cards that begin with their title as a heading, a typesetting result
// saved as a card beside the card it was made from (in both languages of the window), a Typst card
// written by hand, and cards that hold the generic words of a question.
class ChatOverOwnWriting : public tsm_test::StandinDataTest {
 protected:
  void SetUp() override {
    auto made = tessomar_workspace::create_project_unique_at(data_, data_ / "projects", "散文集", "blank");
    ASSERT_TRUE(made) << made.error().to_string();
    root_ = *made;
    const std::string cake = "每年秋天，院子里的桂花开了，外婆就搬出那口旧蒸笼。她把米粉、白糖和晒干的桂花拌在一起，"
                             "一层一层铺进笼屉，蒸出来的桂花糕又软又香。\n\n我小时候总守在灶台边，等第一块出笼。\n";
    const std::string cat_en = "Every evening a grey cat sits in the bookshop window and watches the rain.\n";
    const auto layout_title = [](const char* title, bool english) {
      i18n::EN = english;
      std::string t = i18n::trf("ai.typeset_card_title", {{"title", title}});
      i18n::EN = false;
      return t;
    };
    const std::pair<std::string, std::string> files[] = {
        {"外婆的桂花糕.md", "# 外婆的桂花糕\n\n" + cake},
        {layout_title("外婆的桂花糕", false) + ".typ",
         "#set page(paper: \"a5\")\n#set text(font: \"Songti SC\")\n\n= 外婆的桂花糕\n\n" + cake},
        {"手排的桂树.typ", "= 手排的桂树\n\n外婆家门口那棵桂树，比我的年纪还大。\n"},
        {"猫与旧书店.md", "# 猫与旧书店\n\n巷口的旧书店里住着一只橘猫。它总睡在诗集那一格，客人来了也不抬头。\n"},
        {"写作笔记.md", "# 写作笔记\n\n文字要慢慢磨，好的文字经得起读三遍。\n"},
        {"读信.md", "# 读信\n\n信上的文字已经褪色了。\n"},
        {"旧日记.md", "# 旧日记\n\n那些文字是十五岁时写的。\n"},
        {"The cat in the window.md", "# The cat in the window\n\n" + cat_en},
        {layout_title("The cat in the window", true) + ".typ", "= The cat in the window\n\n" + cat_en},
        {"Notes on writing.md", "# Notes on writing\n\nWhat did I write about today? I wrote about the rain, "
                                "and what it did to the street.\n"},
    };
    for (const auto& [rel, text] : files) tsm_test::write_file(root_ / rel, text);
    tsm_test::rescan(root_);
  }
  json ask(const std::string& q) {
    auto r = run_standin({"--json", "ask", "--all", "--limit", "20", "--ai", "--", q});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = tsm_test::json_lines(r.out);
    return lines.empty() ? json() : json(lines.back());
  }
  static const json* hit_titled(const json& result, const std::string& title) {
    for (const json& h : result["hits"]) {
      if (h["title"] == title) return &h;
    }
    return nullptr;
  }
  fs::path root_;
};

TEST_F(ChatOverOwnWriting, ThePassageTheEngineReadsHoldsTheCardsWordsAroundTheHit) {
  const json r = ask("外婆做过什么吃的？");
  const json* cake = hit_titled(r, "外婆的桂花糕");
  ASSERT_NE(cake, nullptr) << r.dump();
  const std::string snippet = (*cake)["snippet"];
  // The words that answer the question, not the heading that names the card.
  EXPECT_NE(snippet.find("蒸出来的桂花糕又软又香"), std::string::npos) << snippet;
  EXPECT_EQ(snippet.find('#'), std::string::npos) << snippet;
  EXPECT_LE(tessomar_common::utf8::count_chars(snippet), tessomar_standin::lexical::kPassageChars + 2);
  const std::u32string chars = tessomar_common::utf8::to_u32(snippet);
  const auto from = (*cake)["match_span"][0].get<std::size_t>(), to = (*cake)["match_span"][1].get<std::size_t>();
  EXPECT_EQ(tessomar_common::utf8::from_u32(chars.substr(from, to - from)), "外婆");

  // The typesetting copy is no second passage beside its card; a Typst card of its own is one.
  for (const json& h : r["hits"]) EXPECT_NE(h["path"], "外婆的桂花糕（排版稿）.typ") << r.dump();
  EXPECT_NE(hit_titled(r, "手排的桂树"), nullptr) << r.dump();

  // The engine is handed the passage under the card's title.
  tsm_test::ChatServer server({tsm_test::chat_reply("外婆做桂花糕 [1]")});
  tsm_test::write_file(data_ / "engine.json",
                       json{{"address", "http://127.0.0.1:" + std::to_string(server.port())}, {"timeout_seconds", 60}}.dump());
  auto answered = run_standin({"--json", "answer", "--stream", "--", "外婆做过什么吃的？"}, r["hits"].dump());
  ASSERT_EQ(answered.exit_code, 0) << answered.out << answered.err;
  const std::string asked = server.requests().at(0)["messages"][1]["content"];
  EXPECT_NE(asked.find("《外婆的桂花糕》"), std::string::npos) << asked;
  EXPECT_NE(asked.find("蒸出来的桂花糕又软又香"), std::string::npos) << asked;
  EXPECT_EQ(asked.find("# 外婆的桂花糕"), std::string::npos) << asked;
}

TEST_F(ChatOverOwnWriting, WhatAQuestionIsAboutOutweighsTheWordsOfAsking) {
  const struct {
    const char* question;
    const char* first;
  } cases[] = {
      {"我写过哪些关于猫的文字？", "猫与旧书店"},
      {"What did I write about the cat?", "The cat in the window"},
  };
  for (const auto& c : cases) {
    const json r = ask(c.question);
    ASSERT_FALSE(r["hits"].empty()) << c.question;
    EXPECT_EQ(r["hits"][0]["title"], c.first) << c.question << ": " << r.dump();
    // The copy of the English card folds into it.
    for (const json& h : r["hits"]) EXPECT_FALSE(h["path"].get<std::string>().ends_with(".typ")) << h.dump();
  }
  // A question of generic words alone still finds the cards that hold them.
  EXPECT_EQ(ask("我写过哪些文字？")["total"], 3);
}

}  // namespace
