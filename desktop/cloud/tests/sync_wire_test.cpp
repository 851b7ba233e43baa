// The closing counts of enrolments and pulls, and the texts of `sync` failures.

#include <gtest/gtest.h>

#include "desktop/cloud/sync_wire.h"
#include "desktop/i18n/i18n.h"

namespace tessomar_desktop::sync_wire {
namespace {

std::vector<jobs::Value> lines(std::string_view text) { return jobs::json_lines(text); }

TEST(SyncWire, ClosingCounts) {
  // The first closing line counts; a count that is not a non-negative integer is 0; a step in
  // another letter case is no closing line.
  EXPECT_EQ(on_all_receipt(lines("{\"step\":\"x\"}\n{\"step\":\"on_all_done\",\"on\":3,\"failed\":\"1\",\"stopped\":-1}\n"
                                 "{\"step\":\"on_all_done\",\"on\":9}\n")),
            (OnAllReceipt{3, 0, 0, 0}));
  EXPECT_FALSE(on_all_receipt(lines("{\"step\":\"ON_ALL_DONE\",\"on\":1}\n")));
  // A line that repeats a field is no closing line.
  EXPECT_EQ(on_all_receipt(lines("{\"step\":\"on_all_done\",\"on\":1,\"on\":2}\n{\"step\":\"on_all_done\",\"on\":4}\n")),
            (OnAllReceipt{4, 0, 0, 0}));
  EXPECT_EQ(pull_receipt(lines("{\"step\":\"pull_book\",\"status\":\"room_key_missing\"}\n"
                               "{\"step\":\"pull_done\",\"landed\":\"3\",\"updated\":2,\"failed\":1}\n"
                               "{\"step\":\"pull_done\",\"landed\":7}\n"
                               "{\"step\":\"pull_book\",\"status\":\"room_key_missing\"}\n"
                               "{\"step\":\"pull_book\",\"status\":\"landed\"}\n")),
            (PullReceipt{0, 2, 1, 2, {}, {}, {}, {}}));
  EXPECT_FALSE(pull_receipt(lines("{\"step\":\"pull_book\",\"status\":\"landed\"}\n")));
}

// How far a pull has come, line by line: nothing before the run says what it covers; each book it
// covers (a line with its bytes) moves it on, never past the whole; other lines leave it.
TEST(SyncWire, PullProgressFollowsTheBooksAsTheyCome) {
  using P = std::optional<PullProgress>;
  const struct {
    const char* what;
    const char* line;
    P before, after;
  } cases[] = {
      {"a book before the run said what it covers", R"({"step":"pull_book","status":"landed","bytes":10})", std::nullopt,
       std::nullopt},
      {"the run's first line", R"({"step":"pull_begin","books":5,"bytes":3000})", std::nullopt, PullProgress{5, 3000, 0, 0}},
      {"a book landed", R"({"step":"pull_book","status":"landed","bytes":600})", PullProgress{5, 3000, 1, 600},
       PullProgress{5, 3000, 2, 1200}},
      {"a book that failed still counts as met", R"({"step":"pull_book","status":"failed","bytes":0})",
       PullProgress{5, 3000, 2, 1200}, PullProgress{5, 3000, 3, 1200}},
      {"a book turned off elsewhere is none the run covers", R"({"step":"pull_book","status":"turned_off_elsewhere"})",
       PullProgress{5, 3000, 3, 1200}, PullProgress{5, 3000, 3, 1200}},
      {"never past the whole", R"({"step":"pull_book","status":"landed","bytes":9000})", PullProgress{5, 3000, 5, 2900},
       PullProgress{5, 3000, 5, 3000}},
      {"the closing line", R"({"step":"pull_done","landed":5,"updated":0,"failed":0})", PullProgress{5, 3000, 5, 3000},
       PullProgress{5, 3000, 5, 3000}},
      {"a line that repeats a field", R"({"step":"pull_book","bytes":1,"bytes":2})", PullProgress{5, 3000, 1, 0},
       PullProgress{5, 3000, 1, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<jobs::Value> read = lines(c.line);
    ASSERT_EQ(read.size(), 1u) << c.what;
    EXPECT_EQ(pull_progress(read.front(), c.before), c.after) << c.what;
  }
}

// What the books of a pull and the answer of a push say they kept twice or could not fetch: items
// that lack a field, or are of another kind, are passed over.
TEST(SyncWire, CardsKeptTwiceAndFilesDamaged) {
  const std::optional<PullReceipt> receipt = pull_receipt(lines(
      R"({"step":"pull_book","title":"雨书","status":"merged","conflicts":[{"card":"雨夜.md","beside":"雨夜（另）.md"},{"card":"x"},7]})"
      "\n"
      R"({"step":"pull_book","title":"Sun","status":"landed","damaged":["a.md",3,"图/b.png"]})"
      "\n"
      R"({"step":"pull_book","title":"Empty","status":"landed","damaged":[]})"
      "\n"
      R"({"step":"pull_done","landed":1,"updated":1,"failed":0})"
      "\n"));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->both_kept, (std::vector<BothKept>{{"雨书", "雨夜.md", "雨夜（另）.md"}}));
  EXPECT_EQ(receipt->damaged, (std::vector<DamagedBook>{{"Sun", {"a.md", "图/b.png"}}}));
  EXPECT_FALSE(receipt->complete());
  EXPECT_TRUE(receipt->failed_books.empty());
  EXPECT_TRUE((PullReceipt{2, 0, 0, 0, {}, {}, {}, {}}).complete());
  EXPECT_FALSE((PullReceipt{2, 0, 1, 0, {}, {}, {}, {}}).complete());

  // A book that failed is named with why: a code the window words from its table, else the
  // companion's message; a line whose error holds neither still names the book.
  const std::optional<PullReceipt> failed = pull_receipt(lines(
      R"({"step":"pull_book","title":"雨书","status":"failed","error":{"code":"sync.blob_missing","message":"清单缺了。"}})"
      "\n"
      R"({"step":"pull_book","title":"Sun","status":"failed","error":{"code":"sync.unheard_of","message":"写不进去。"}})"
      "\n"
      R"({"step":"pull_book","title":"Moon","status":"failed","error":{"code":7}})"
      "\n"
      R"({"step":"pull_done","landed":0,"updated":0,"failed":3})"
      "\n"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->failed_books,
            (std::vector<FailedBook>{{"雨书", i18n::Phrase::of("sync.err_blob_missing")},
                                     {"Sun", i18n::Phrase("写不进去。")},
                                     {"Moon", i18n::Phrase::of("catalog.download_incomplete")}}));

  const auto push = lines(R"({"committed":true,"conflicts":[{"title":"雨书","path":"/p","card":"X.md","beside":"X（另）.md"},)"
                          R"({"title":"雨书","card":"Y.md","beside":"Y（另）.md","mine_beside":true},)"
                          R"({"title":"雨书","card":"Z.md","beside":"Z（另）.md","kept_elsewhere":true}]})");
  EXPECT_EQ(both_kept(push.at(0)), (std::vector<BothKept>{{"雨书", "X.md", "X（另）.md", false, false},
                                                          {"雨书", "Y.md", "Y（另）.md", true, false},
                                                          {"雨书", "Z.md", "Z（另）.md", false, true}}));
  EXPECT_EQ(both_kept(lines(R"({"committed":true})").at(0)), std::vector<BothKept>{});
}

TEST(SyncWire, APassphraseHasEightCharactersAndIsTypedTheSameTwice) {
  const struct {
    const char* passphrase;
    const char* again;
    std::optional<std::string_view> problem;
  } cases[] = {
      {"雨夜听风八个字啊", "雨夜听风八个字啊", std::nullopt},
      {"eight ch", "eight ch", std::nullopt},
      {"七个字的口令啊", "七个字的口令啊", "sync.err_passphrase_short"},
      {"", "", "sync.err_passphrase_short"},
      {"long enough", "long enough ", "guide.passphrase_mismatch"},
  };
  for (const auto& c : cases) EXPECT_EQ(passphrase_problem(c.passphrase, c.again), c.problem) << c.passphrase;
}

TEST(SyncWire, FailureTexts) {
  auto failure = [](std::optional<std::string> code) {
    return Failure{FailureKind::refused, "the companion's own words", std::move(code), std::nullopt};
  };
  // Each refusal the backup words itself has the text of the same name.
  for (std::string_view code : {"already_enabled", "book_disabled", "cas_busy", "hold_back", "intent_stale", "needs_rebuild",
                                "no_login", "not_enabled", "on_in_flight", "room_mismatch", "room_tombed", "session_active",
                                "busy_here", "passphrase_needed", "passphrase_short", "wrong_passphrase", "no_escrow",
                                "unsafe_file", "catalog_syncing", "rebuild_refused", "key_unopened",
                                "key_file_missing"}) {
    EXPECT_EQ(sync_error_text(failure("sync." + std::string(code))), i18n::tr("sync.err_" + std::string(code))) << code;
  }
  EXPECT_EQ(sync_failure(failure("sync.needs_rebuild")), (SyncFailure{i18n::Phrase::of("sync.err_needs_rebuild"), true}));
  for (const char* other : {"sync.catalog_identity_missing", "sync.cas_busy2", "SYNC.cas_busy", "sync.", "collab.cas_busy"}) {
    EXPECT_EQ(sync_error_text(failure(other)), "the companion's own words") << other;
  }
  EXPECT_EQ(sync_error_text(failure(std::nullopt)), "the companion's own words");
  EXPECT_FALSE(sync_failure(failure("sync.cas_busy")).needs_rebuild);
  // A catalog still arriving is waited for, never rebuilt.
  EXPECT_FALSE(sync_failure(failure("sync.catalog_syncing")).needs_rebuild);
}

}  // namespace
}  // namespace tessomar_desktop::sync_wire
