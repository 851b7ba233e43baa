// What an AI run sends to the companion and how its answer becomes a result and a run record.

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "common/typst_text.h"
#include "desktop/ai/ai_result.h"
#include "desktop/i18n/i18n.h"
#include "stats/stats.h"

namespace {

using namespace tessomar_desktop::ai;

// "a😀bc\n": five code points, the second above U+FFFF.
constexpr std::string_view kBody = "a\xf0\x9f\x98\x80" "bc\n";

// One bad span rejects the whole answer, so a caller never gets part of a list. Offsets count code
// points and may run from 0 to 5 in kBody: 3..6 ends past the text and fails, as does 2..1. Spans
// may touch but not overlap: an empty span at 2 may follow 0..2, while 1..3 after 0..2 fails. A
// missing advice, a blockedByRules that is no array, an unknown intent or a repeated key fails the
// answer as well.
TEST(AiResult, SuggestionsAreAllOrNothing) {
  const struct {
    const char* answer;
    bool parses;
  } cases[] = {
      {R"({"data":{"spans":[{"start":0,"end":2,"advice":"x"},{"start":2,"end":2,"advice":"y"}]}})", true},
      {R"({"data":{"spans":[]}})", true},
      {R"({"data":{"spans":[{"start":0,"end":2,"advice":"x"},{"start":1,"end":3,"advice":"y"}]}})", false},
      {R"({"data":{"spans":[{"start":3,"end":6,"advice":"x"}]}})", false},
      {R"({"data":{"spans":[{"start":2,"end":1,"advice":"x"}]}})", false},
      {R"({"data":{"spans":[{"start":0,"end":1}]}})", false},
      {R"({"data":{"spans":[{"start":-1,"end":1,"advice":"x"}]}})", false},
      {R"({"data":{"spans":[],"blockedByRules":{}}})", false},
      {R"({"data":{"spans":[],"blockedByRules":[{"original":"a","advice":"b","rule":"r","intent":"other"}]}})", false},
      {R"({"data":{}})", false},
      {R"([1])", false},
      {R"({"data":{"spans":[{"start":0,"end":2,"advice":"x","advice":"y"}]}})", false},
      {R"({"data":{"spans":[]},"data":{"spans":[]}})", false},
      // An advice lands in the card as it is: only what a card may hold.
      {R"({"data":{"spans":[{"start":0,"end":1,"advice":"x\n\ty"}]}})", true},
      {R"({"data":{"spans":[{"start":0,"end":1,"advice":"x\u0000y"}]}})", false},
      {R"({"data":{"spans":[{"start":0,"end":1,"advice":"\u001b[2J"}]}})", false},
  };
  // The answer is printed on failure because the table rows carry no names of their own.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ai_result(AiTab::check, tsm_test::parse_json(c.answer), kBody).ok(), c.parses) << c.answer;
  }
}

// Span 1..3 of kBody covers the emoji and b, which is five bytes, so an offset taken as bytes or
// UTF-16 units would cut out a different text. An empty advice is kept as an empty string, whereas
// a blank id becomes no id at all.
TEST(AiResult, SuggestionsCarryTheirTextsInCodePoints) {
  const auto result = parse_ai_result(
      AiTab::coach,
      tsm_test::parse_json(R"({"data":{"spans":[{"start":1,"end":3,"advice":"","why":"w","hardCut":true,"id":" "},)"
           R"({"start":5,"end":5,"advice":"z","id":"s2","exemplar":1}],)"
           R"("blockedByRules":[{"original":"o","advice":"a","rule":"r","intent":"protect"}]}})"),
      kBody);
  ASSERT_TRUE(result);
  const auto& s = std::get<Suggestions>(*result);
  ASSERT_EQ(s.spans.size(), 2u);
  // Each carries the text around it on its line ("a" before 😀b, "c" after).
  EXPECT_EQ(s.spans[0], (AiSpan{"", "\xf0\x9f\x98\x80" "b", i18n::Phrase("w"), "", std::nullopt, 1, 3, true, 0, "a", "c"}));
  // 5..5 lies at the very end of the text, after the newline. It is a valid empty span, and since
  // its line holds nothing, the text before and after it is empty too.
  EXPECT_EQ(s.spans[1], (AiSpan{"z", "", i18n::Phrase(""), "", "s2", 5, 5, false, 0, "", ""}));
  // The intent is stored as a number: "protect" reads as 1.
  EXPECT_EQ(s.blocked, (std::vector<Blocked>{{"o", "a", "r", 1}}));
}

// A Typst card's rhythm is that of what it shows, as the statistics count it: its code counts no
// sentence, whatever the companion counted in the source.
TEST(AiResult, ATypstCardsRhythmIsCountedFromWhatItShows) {
  // Two lines of Typst settings, a heading and one line with two short sentences. The settings are
  // what would inflate an average taken from the raw source.
  const std::string source = "#set page(paper: \"a5\", margin: (x: 2cm, y: 3cm))\n#set text(size: 11pt)\n"
                             "= \u96e8\u591c\n\u96e8\u4e0b\u4e86\u4e00\u591c\u3002\u5979\u5750\u5230\u5929\u4eae\u3002\n";
  const auto answer = tsm_test::parse_json(R"({"data":{"rhythm":{"sentences":5,"avgLen":35.8,"longRatio":0.2,"shortRatio":0}}})");
  // The last argument marks the body as Typst and makes the parser replace the companion's rhythm.
  // The call at the end of the test leaves it out and gets 5 and 35.8 back from the same source
  // and answer.
  const auto typst = parse_ai_result(AiTab::analyze, answer, source, true);
  ASSERT_TRUE(typst);
  const std::optional<Rhythm>& rhythm = std::get<Report>(*typst).rhythm;
  ASSERT_TRUE(rhythm);
  // The expected figures come from the statistics code itself, so the card and the statistics have
  // to agree even if the rules for counting sentences change.
  const tessomar_stats::Stats shown = tessomar_stats::compute(tessomar_common::typst_text(source));
  EXPECT_EQ(rhythm->sentences, shown.entirety.sentences);
  EXPECT_DOUBLE_EQ(rhythm->avg_len, shown.entirety.mean_sentence_length);
  // A bound that doesn't depend on the computed figures: the companion's 35.8 would break it.
  EXPECT_LT(rhythm->avg_len, 10);
  // Any other card keeps the companion's figures.
  EXPECT_EQ(std::get<Report>(*parse_ai_result(AiTab::analyze, answer, source)).rhythm, (Rhythm{5, 35.8, 0.2, 0}));
}

// Parts of a report that are missing or unusable are left out or given defaults instead of failing
// the answer. An empty object thus equals a default Report.
TEST(AiResult, ReportsNeverFail) {
  const auto empty = parse_ai_result(AiTab::analyze, tsm_test::parse_json("{}"), kBody);
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<Report>(*empty), Report{});
  // A negative sentence count drops the whole rhythm, even though avgLen is usable.
  const auto negative = parse_ai_result(AiTab::analyze, tsm_test::parse_json(R"({"data":{"rhythm":{"sentences":-1,"avgLen":2}}})"), kBody);
  EXPECT_FALSE(std::get<Report>(*negative).rhythm);
  const auto full = parse_ai_result(
      AiTab::analyze,
      tsm_test::parse_json(R"({"data":{"rhythm":{"sentences":3,"avgLen":12.5,"longRatio":1},"imagery":[)"
           "{\"word\":\"\u6708\",\"system\":\"kigo\",\"category\":\"\u79cb\",\"count\":2},"
           R"({"system":"x"}],"styleSummary":"s"}})"),
      kBody);
  // The absent shortRatio reads as 0. The second imagery entry has no word, category or count and
  // is still kept, with "?" as its word, no category and a count of 0.
  const Report want{Rhythm{3, 12.5, 1, 0},
                    {{"\xe6\x9c\x88", "kigo", "\xe7\xa7\x8b", 2}, {"?", "x", std::nullopt, 0}},
                    i18n::Phrase("s")};
  EXPECT_EQ(std::get<Report>(*full), want);
  // The fixed list's systems and categories are worded in the interface language of the moment
  // they are drawn, not of the moment the answer was read.
  const Report& read = std::get<Report>(*full);
  EXPECT_EQ(imagery_label(read.imagery[0]), "\xe5\xad\xa3\xe8\xaf\xad\xc2\xb7\xe7\xa7\x8b");  // 季语·秋
  // A system outside the fixed list is shown as it came, and a missing category is drawn as "?".
  EXPECT_EQ(imagery_label(read.imagery[1]), "x\xc2\xb7?");
  // The flag is global to the process, so it has to be set back before the test ends or later
  // tests would read English wording. The check between is an EXPECT, which carries on after a
  // failure; an ASSERT would return early and skip the reset.
  i18n::EN.store(true);
  EXPECT_EQ(imagery_label(read.imagery[0]), "Season words\u00b7Autumn");
  i18n::EN.store(false);
}

// Both compiled set to true and a typst text are needed; either one alone fails.
TEST(AiResult, TypstNeedsACompiledSource) {
  EXPECT_FALSE(parse_ai_result(AiTab::typeset, tsm_test::parse_json(R"({"compiled":false,"typst":"x"})"), kBody));
  EXPECT_FALSE(parse_ai_result(AiTab::typeset, tsm_test::parse_json(R"({"compiled":true})"), kBody));
  // An answer without attempts counts as one attempt.
  const auto once = parse_ai_result(AiTab::typeset, tsm_test::parse_json(R"({"compiled":true,"typst":"= T"})"), kBody);
  ASSERT_TRUE(once);
  EXPECT_EQ(*std::get<TypstOutput>(*once).typst, "= T");
  EXPECT_EQ(std::get<TypstOutput>(*once).attempts, 1u);
  // An empty typst text still yields an output: the field has to be there, not to hold anything.
  const auto twice = parse_ai_result(AiTab::typeset, tsm_test::parse_json(R"({"compiled":true,"typst":"","attempts":2})"), kBody);
  EXPECT_EQ(std::get<TypstOutput>(*twice).attempts, 2u);
}

// The text has three code points but four UTF-16 units, as the emoji takes a surrogate pair. Code
// points 1..2 therefore become units 1..3, and the end of the text, 3, becomes 4. Reversed ranges
// and ones past the end give nullopt instead of being clamped.
TEST(AiResult, CodePointRangesInUtf16) {
  using Range = std::optional<std::pair<std::size_t, std::size_t>>;
  const std::string_view text = "a\xf0\x9f\x98\x80" "b";
  const struct {
    std::uint64_t start, end;
    Range want;
  } cases[] = {
      {1, 2, Range({1, 3})}, {2, 1, std::nullopt}, {3, 3, Range({4, 4})}, {0, 4, std::nullopt},
      {0, 3, Range({0, 4})}, {0, 0, Range({0, 0})}, {4, 4, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cp_range_to_utf16(text, c.start, c.end), c.want) << c.start << ".." << c.end;
}

TEST(AiResult, RunRecordAndItsLine) {
  // The entry 3 in services is no string and is skipped, and the single service doesn't add a
  // second local:qwen.
  const RunBill bill = read_run_bill(
      7, tsm_test::parse_json(R"({"service":"local:qwen","services":["local:qwen",3,"tessomar-cloud"],"quota":{"billedTokens":12345}})"));
  EXPECT_EQ(bill, (RunBill{12345, {"local:qwen", "tessomar-cloud"}, 7}));
  // A negative token count reads as unknown, not as zero.
  EXPECT_EQ(read_run_bill(1, tsm_test::parse_json(R"({"quota":{"billedTokens":-3}})")), (RunBill{std::nullopt, {}, 1}));

  i18n::EN = true;
  // The cloud service gets its display name, a local one is shown by its id, and thousands are
  // grouped.
  EXPECT_EQ(bill_line(bill), "Sent to local:qwen \xc2\xb7 Tessomar Cloud \xc2\xb7 12,345 tokens this run");
  // A service name made of a control character is not shown. With no name left, the "Sent to" part
  // goes as well. One token takes the singular.
  EXPECT_EQ(bill_line(RunBill{1, {"\x01"}, 1}), "1 token this run");
  EXPECT_EQ(bill_line(RunBill{std::nullopt, {"local:m"}, 1}), "Sent to local:m");
  // With neither services nor tokens there is no line at all, rather than an empty one.
  EXPECT_EQ(bill_line(RunBill{}), std::nullopt);
  i18n::EN = false;
  EXPECT_EQ(bill_line(RunBill{2, {}, 1}), "\xe6\x9c\xac\xe6\xac\xa1 2 token");
}

// A known offline reason has its own wording and hides the companion's notice "n". The expected
// texts are looked up as the table is built, so the interface language must not change before the
// loop compares them.
TEST(AiResult, TheEngineNoticeSaysWhatMadeTheResult) {
  const struct {
    const char* answer;
    bool offline;
    std::optional<std::string> notice;
  } cases[] = {
      {R"({"engine":"offline","offlineReason":"no_engine","notice":"n"})", true, std::string(i18n::tr("ai.offline_no_engine"))},
      {R"({"engine":"offline","offlineReason":"engine_down","notice":"n"})", true, std::string(i18n::tr("ai.offline_engine_down"))},
      {R"({"engine":"offline","offlineReason":"by_rules"})", true, std::string(i18n::tr("ai.offline_by_rules"))},
      // A reason without words of the window's own: the plain fact, then the companion's notice.
      {R"({"engine":"offline","offlineReason":"later","notice":"n"})", true, std::string(i18n::tr("ai.offline_result")) + "\nn"},
      {R"({"engine":"offline"})", true, std::string(i18n::tr("ai.offline_result"))},
      {R"({"engine":"checker"})", false, std::string(i18n::tr("ai.engine_checker"))},
      {R"({"engine":"local","notice":"the model was swapped"})", false, "the model was swapped"},
      {R"({"engine":"local","notice":" "})", false, std::nullopt},
      {R"({"data":{}})", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const RunBill bill = read_run_bill(1, tsm_test::parse_json(c.answer));
    // Being offline follows from the engine alone, with or without a reason.
    EXPECT_EQ(answered_offline(bill), c.offline) << c.answer;
    EXPECT_EQ(engine_notice(bill), c.notice) << c.answer;
  }
  // A failure's detail is the server's own words, when its error holds them.
  EXPECT_EQ(failure_detail(tsm_test::parse_json(R"({"error":{"code":"c","message":"m","detail":"{\"e\":1}"}})")), "{\"e\":1}");
  EXPECT_EQ(failure_detail(tsm_test::parse_json(R"({"error":{"code":"c","message":"m"}})")), std::nullopt);
  EXPECT_EQ(failure_detail(tsm_test::parse_json(R"({"error":"m"})")), std::nullopt);
}

TEST(AiResult, CompanionArguments) {
  using Args = std::vector<std::string>;
  const std::optional<std::string> root = "/b";
  // The global options stand before the ai command. Only check passes the card on, and the hint
  // "x" is dropped here because only typeset takes one.
  EXPECT_EQ(run_args(root, AiTab::check, "c1", "x"), (Args{"--json", "--project", "/b", "ai", "check", "--card", "c1"}));
  // A blank card id counts as none, and without a root the project option is left out.
  EXPECT_EQ(run_args(std::nullopt, AiTab::check, " ", std::nullopt), (Args{"--json", "ai", "check"}));
  EXPECT_EQ(run_args(root, AiTab::coach, "c1", "x"), (Args{"--json", "--project", "/b", "ai", "coach"}));
  // The hint is joined to its option with "=", so that one starting with a dash, such as -x, can't
  // be taken for another option. Trimming also removes the ideographic space U+3000.
  EXPECT_EQ(run_args(root, AiTab::typeset, "c1", " -x \xe3\x80\x80"),
            (Args{"--json", "--project", "/b", "ai", "typeset", "--hint=-x"}));
  EXPECT_EQ(run_args(root, AiTab::typeset, "c1", " \n"), (Args{"--json", "--project", "/b", "ai", "typeset"}));

  // The request is trimmed like the hint; a blank one, or one for another tab, gives nullopt.
  EXPECT_EQ(typeset_request(AiTab::typeset, "  \xe9\xa5\xbc\xe5\x9b\xbe\n"), "\xe9\xa5\xbc\xe5\x9b\xbe");
  EXPECT_EQ(typeset_request(AiTab::typeset, " \xe3\x80\x80\n"), std::nullopt);
  EXPECT_EQ(typeset_request(AiTab::analyze, "x"), std::nullopt);
  EXPECT_EQ(source_fingerprint("a"), source_fingerprint("a"));
  EXPECT_NE(source_fingerprint("a"), source_fingerprint("b"));
}

}  // namespace
