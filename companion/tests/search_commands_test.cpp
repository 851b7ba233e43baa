// The stand-in's search commands as the application sends them, for each searching place and
// scope, with the answers read by the application's own hit readers.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/id_frame.h"
#include "common/tests/support.h"
#include "companion/tests/book_fixture.h"
#include "companion/tests/run_standin.h"
#include "project/hit.h"
#include "workspace/corpus_hit.h"
#include "workspace/templates.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using tsm_test::run_standin;

// Two blank projects under one data root. `books_[0]` gets the fixture book's files and
// `books_[1]` a single card, 晴.md, with one 雨 in it. The hit counts in these tests follow from
// those texts, so changing either one changes the numbers expected below. `chapter_` is the id of
// the first project's 第二章, the value the tests give to `--scope`.
class SearchCommands : public tsm_test::StandinDataTest {
 protected:
  // A fatal failure in here keeps the test's body from running, so the tests can index `books_`
  // and use `chapter_` without checking them again.
  void SetUp() override {
    for (const char* title : {"雨书", "晴书"}) {
      auto made = tessomar_workspace::create_project_unique_at(data_, data_ / "projects", title, "blank");
      ASSERT_TRUE(made) << made.error().to_string();
      books_.push_back(*made);
    }
    // The seeds of the template hold no rain; the book's files are added to the first project.
    for (const auto& [rel, text] : tsm_test::book_files()) {
      // A fixture path may lie in a folder that the blank template did not make, so the parent
      // folders come first.
      fs::create_directories((books_[0] / rel).parent_path());
      tsm_test::write_file(books_[0] / rel, text);
    }
    tsm_test::write_file(books_[1] / "晴.md", "雨过天晴。\n");
    // The files were written straight to disk after the projects were created, so each project is
    // scanned again before a command looks at it. The scan of the first one also gives the card
    // list from which the chapter's id is read.
    auto project = tsm_test::rescan(books_[0]);
    tsm_test::rescan(books_[1]);
    for (const auto& card : project.list_cards()) {
      if (card.title == "第二章") chapter_ = card.id;
    }
    // If the fixture's title changed, the id would stay empty and every scoped search would be run
    // with an empty `--scope` value. Stopping here shows the cause instead.
    ASSERT_FALSE(chapter_.empty());
  }

  std::string root() const { return books_[0].string(); }

  std::vector<fs::path> books_;
  std::string chapter_;
};

// Runs each row's command and counts what comes back. A row across projects expects 8 + 1 = 9
// hits, one within the first project 8, one within the chapter 2, and the limited row stops at 3
// of the 8.
TEST_F(SearchCommands, EachPlaceAndScopeGetsTheRecordsItReads) {
  struct Case {
    const char* place;
    std::vector<std::string> args;  // the query "雨" follows after "--"
    bool across_projects;
    std::size_t hits;
  };
  // The book has the character eight times, two of them in the second chapter; the other project once.
  const Case cases[] = {
      {"insert palette", {"--json", "corpus", "find", "--limit", "200"}, true, 9},
      {"chat, library", {"--json", "corpus", "find"}, true, 9},
      {"chat, work", {"--json", "--project", root(), "find"}, false, 8},
      {"chat, chapter", {"--json", "--project", root(), "find", "--scope", chapter_}, false, 2},
      {"find panel, library", {"--json", "corpus", "find"}, true, 9},
      {"find panel, work", {"--json", "--project", root(), "find", "--all"}, false, 8},
      {"find panel, chapter", {"--json", "--project", root(), "find", "--scope", chapter_, "--all"}, false, 2},
      {"limited", {"--json", "--project", root(), "find", "--limit", "3"}, false, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The query goes in last, behind `--`, so the rows hold nothing but the flags in which the
    // places differ.
    args.insert(args.end(), {"--", "雨"});
    auto r = run_standin(args);
    ASSERT_EQ(r.exit_code, 0) << c.place << ": " << r.err;
    // The two kinds of answer have different records, the one across projects naming the project
    // of each hit, so each is read by its own reader.
    if (c.across_projects) {
      auto hits = tessomar_workspace::corpus::read_corpus_hits(r.out);
      ASSERT_TRUE(hits) << c.place << ": " << hits.error().to_string();
      EXPECT_EQ(hits->size(), c.hits) << c.place;
      // The set folds the nine hits into one entry for each project. It equals the expected pair
      // only when both projects gave hits and every hit carries the right title together with the
      // right path.
      std::set<std::string> projects;
      for (const auto& h : *hits) projects.insert(h.project + "@" + h.project_path);
      EXPECT_EQ(projects, (std::set<std::string>{"雨书@" + books_[0].string(), "晴书@" + books_[1].string()}))
          << c.place;
    } else {
      auto hits = tessomar_project::model::read_hits(r.out);
      ASSERT_TRUE(hits) << c.place << ": " << hits.error().to_string();
      EXPECT_EQ(hits->size(), c.hits) << c.place;
    }
  }
  // Fields in the records' own order.
  auto one = ordered_json::parse(run_standin({"--json", "--project", root(), "find", "--limit", "1", "--", "雨声"}).out);
  // `ordered_json` keeps the keys as they were written, where plain `json` would sort them by name
  // and hide a change of order. `at(0)` throws on an empty array, so an answer without hits fails
  // the test too.
  std::vector<std::string> keys;
  for (const auto& [k, v] : one.at(0).items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"card_id", "title", "snippet", "match_span", "body_span", "ancestors"}));
  EXPECT_EQ(one.at(0)["ancestors"], ordered_json::array({"第一章"}));
  auto across = ordered_json::parse(run_standin({"--json", "corpus", "find", "--limit", "1", "--", "雨声"}).out);
  keys.clear();
  for (const auto& [k, v] : across.at(0).items()) keys.push_back(k);
  // The order differs from that of a search in one project: here `ancestors` comes before
  // `body_span`, there after it.
  EXPECT_EQ(keys, (std::vector<std::string>{"project", "project_path", "card_id", "title", "snippet", "match_span",
                                            "ancestors", "body_span"}));
}

// Builds the expected cards from the places answer rather than from fixed numbers, then checks
// three other forms against it: `--cards`, `--ids`, and both of these with a limit.
TEST_F(SearchCommands, TheCardsHoldingAQueryComeWithTheirCountsOfPlaces) {
  // The cards and counts are those of the places answer, in its order, for the whole project and a
  // folder; a limit counts cards.
  for (const std::vector<std::string>& scope : {std::vector<std::string>{}, std::vector<std::string>{"--scope", chapter_}}) {
    // `--all` asks for the places without a limit, since a cut list would give counts that are too
    // low.
    std::vector<std::string> places = {"--json", "--project", root(), "find", "--all"};
    places.insert(places.end(), scope.begin(), scope.end());
    places.insert(places.end(), {"--", "雨"});
    auto hits = tessomar_project::model::read_hits(run_standin(places).out);
    ASSERT_TRUE(hits);
    std::vector<std::pair<std::string, int>> want;
    for (const auto& h : *hits) {
      // Starts a new pair whenever the card changes from one hit to the next: hits in cards A, A,
      // B give (A, 2), (B, 1). Hits of one card must therefore stand together; A, B, A would list
      // A twice and no longer equal the answer by cards.
      if (want.empty() || want.back().first != h.card_id) want.emplace_back(h.card_id, 0);
      ++want.back().second;
    }
    std::vector<std::string> cards = {"--json", "--project", root(), "find", "--cards"};
    cards.insert(cards.end(), scope.begin(), scope.end());
    cards.insert(cards.end(), {"--", "雨"});
    auto r = run_standin(cards);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<std::string, int>> got;
    for (const auto& item : ordered_json::parse(r.out)) got.emplace_back(item.at("card_id").get<std::string>(), item.at("count").get<int>());
    EXPECT_EQ(got, want);
    // Two empty lists would be equal and prove nothing, and `want_ids.front()` below needs an
    // element.
    ASSERT_GT(want.size(), 0u);
    // The window's ask: the same cards as framed ids, with or without --json.
    std::vector<std::string> want_ids;
    for (const auto& [id, count] : want) want_ids.push_back(id);
    for (const bool json : {true, false}) {
      std::vector<std::string> ids = cards;
      // Index 4 is `--cards`, after `--json`, `--project`, the path and `find`. The swap has to
      // come before `--json` is erased, because that moves every later word down by one.
      ids[4] = "--ids";
      if (!json) ids.erase(ids.begin());
      auto framed = run_standin(ids);
      ASSERT_EQ(framed.exit_code, 0) << framed.err;
      EXPECT_EQ(tessomar_common::read_id_frame(framed.out), want_ids) << json;
      // The last two words are `--` and the query, so `end() - 2` puts the limit just before `--`.
      // Any later and it would count as part of the query.
      ids.insert(ids.end() - 2, {"--limit", "1"});
      EXPECT_EQ(tessomar_common::read_id_frame(run_standin(ids).out), std::vector<std::string>{want_ids.front()}) << json;
    }
    // Position 5 is right behind `--cards`, ahead of the scope and of `--`. This comes after the
    // loop above because the loop copies `cards` and expects it without a limit.
    cards.insert(cards.begin() + 5, {"--limit", "1"});
    EXPECT_EQ(ordered_json::parse(run_standin(cards).out).size(), 1u);
  }
  // A search that finds nothing still answers with a frame, and that frame reads as an empty list.
  // An unreadable answer would give no list at all and fail the comparison.
  auto none = run_standin({"--json", "--project", root(), "find", "--ids", "--", "没有这句话"});
  EXPECT_EQ(tessomar_common::read_id_frame(none.out), std::vector<std::string>{});
}

// A card written on disk after tree.yaml recorded it: the ask that states each card answers its
// text now; the ask as recorded answers the text tree.yaml records, until tree.yaml records the
// change.
TEST_F(SearchCommands, TheIdsAsRecordedFollowTreeYamlAndTheStatedOnesTheDisk) {
  // The second project has one card with the character, so a single write to 晴.md decides whether
  // there is a hit.
  const std::string other = books_[1].string();
  const auto ids = [&](bool as_recorded) {
    std::vector<std::string> args = {"--json", "--project", other, "find", "--ids"};
    if (as_recorded) args.push_back("--as-recorded");
    args.insert(args.end(), {"--", "雨"});
    auto r = run_standin(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // An unreadable frame becomes a list with one made-up entry, so it cannot pass for an empty
    // answer in the checks below.
    return tessomar_common::read_id_frame(r.out).value_or(std::vector<std::string>{"unread"});
  };
  const std::vector<std::string> rain = ids(false);
  ASSERT_EQ(rain.size(), 1u);
  EXPECT_EQ(ids(true), rain);
  // Written without a rescan, so the disk no longer has the character while tree.yaml still
  // records the earlier text. From here until the rescan the two asks must differ.
  tsm_test::write_file(books_[1] / "晴.md", "天晴了。\n");
  EXPECT_TRUE(ids(false).empty());
  EXPECT_EQ(ids(true), rain);
  tsm_test::rescan(books_[1]);
  EXPECT_TRUE(ids(true).empty());
  EXPECT_TRUE(ids(false).empty());
}

// Everything behind `--` is query text, even a word that is a command or a flag elsewhere. The row
// `--limit` finds nothing and must still succeed with an empty list, not fail for want of a value.
TEST_F(SearchCommands, QueriesThatLookLikeFlagsAreSearchedForAsTheyStand) {
  const std::pair<std::string, std::size_t> cases[] = {{"corpus", 1}, {"--all", 1}, {"--limit", 0}, {"-", 3}};
  for (const auto& [query, hits] : cases) {
    auto r = run_standin({"--json", "--project", root(), "find", "--all", "--", query});
    ASSERT_EQ(r.exit_code, 0) << query << ": " << r.err;
    auto read = tessomar_project::model::read_hits(r.out);
    ASSERT_TRUE(read) << query;
    EXPECT_EQ(read->size(), hits) << query;
  }
}

// Three kinds of refusal: words that do not fit together give `usage.bad_arguments`, an option
// followed by another option instead of its value gives `usage.missing_value`, and a well-formed
// search that cannot be carried out gives a `find.` code.
TEST_F(SearchCommands, BadArgumentsAreRefusedWithTheErrorObject) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--json", "--project", root(), "find", "雨"}, "usage.bad_arguments"},
      {{"--json", "--project", root(), "find", "--", "雨", "风"}, "usage.bad_arguments"},
      {{"--json", "--project", root(), "find", "--limit", "0", "--", "雨"}, "usage.bad_arguments"},
      {{"--json", "--project", root(), "find", "--limit", "2", "--all", "--", "雨"}, "usage.bad_arguments"},
      {{"--json", "--project", root(), "find", "--cards", "--ids", "--", "雨"}, "usage.bad_arguments"},
      {{"--json", "corpus", "find", "--ids", "--", "雨"}, "usage.bad_arguments"},
      {{"--json", "--project", root(), "find", "--cards", "--as-recorded", "--", "雨"}, "usage.bad_arguments"},
      {{"--json", "--project", root(), "find", "--scope", "--all", "--", "雨"}, "usage.missing_value"},
      {{"--json", "corpus", "find", "--scope", chapter_, "--", "雨"}, "usage.bad_arguments"},
      {{"--json", "find", "--", "雨"}, "usage.bad_arguments"},
      {{"--json", "--project", root(), "find", "--scope", "not-a-folder", "--", "雨"}, "find.failed"},
      {{"--json", "--project", dir_.path().string(), "find", "--", "雨"}, "find.index_unavailable"},
      {{"--json", "--project", root(), "index", "--now"}, "usage.bad_arguments"},
  };
  for (const auto& [args, code] : cases) {
    auto r = run_standin(args);
    EXPECT_NE(r.exit_code, 0) << code;
    // With exceptions turned off, output that is not JSON parses to a discarded value. The object
    // check then fails and prints the raw output, where a throw would have ended the test without
    // it.
    auto v = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(v.is_object()) << r.out;
    EXPECT_EQ(v["error"]["code"], code) << args.back();
    EXPECT_FALSE(v["error"]["message"].get<std::string>().empty());
  }
}

// Follows the 词法 count, which is the number of texts still waiting for the index: 9 at first, 0
// after a run, 1 after one file is written, and 0 again after a run over all projects.
TEST_F(SearchCommands, IndexStatusAndRuns) {
  auto status = [&] { return nlohmann::json::parse(run_standin({"--json", "--project", root(), "index", "--status"}).out); };
  auto before = status();
  EXPECT_EQ(before["词法"], 9);  // six cards and three folders' own texts
  EXPECT_EQ(before["语义"], 0);

  auto run = nlohmann::json::parse(run_standin({"--json", "--project", root(), "index", "--ai"}).out);
  EXPECT_EQ(run["cards"], 9);
  // The AI part reports that it did not succeed and says why, yet the run still counts its nine
  // texts and the waiting count drops to 0. The one part does not hold up the other.
  EXPECT_EQ(run["ai"]["ok"], false);
  EXPECT_FALSE(run["ai"]["reason"].get<std::string>().empty());
  EXPECT_EQ(status()["词法"], 0);

  tsm_test::write_file(books_[0] / "corpus.md", "changed\n");
  tsm_test::rescan(books_[0]);
  EXPECT_EQ(status()["词法"], 1);

  // Without `--project`, `--all` takes in both projects of the data root, hence 2 done.
  auto all = nlohmann::json::parse(run_standin({"--json", "index", "--ai", "--all"}).out);
  EXPECT_EQ(all["all"], true);
  EXPECT_EQ(all["done"], 2);
  EXPECT_EQ(all["failed"], 0);
  EXPECT_EQ(status()["词法"], 0);
}

}  // namespace
