// Reviewing suggestions without the window: the suggestion list after a batch accept, the edit plan
// the companion answers and its checks, the wire form of decision records and what confirms them,
// the never-again rule's arguments and wording, and what a row shows of a change.

#include <gtest/gtest.h>

#include "common/tests/support.h"
#include "desktop/ai/review.h"

namespace {

using namespace tessomar_desktop::ai;

// Builds a suggestion with `original` left at its default, so two spans made here compare equal
// when position, advice and status agree. A test that needs the covered text sets it afterwards.
// Status 0 is pending, 1 applied, 2 ignored.
AiSpan span(std::uint64_t start, std::uint64_t end, std::string advice, std::uint8_t status = 0) {
  AiSpan s;
  s.start = start;
  s.end = end;
  s.advice = std::move(advice);
  s.status = status;
  return s;
}

// The largest 64-bit position, used to push the shifting of ranges to its limit.
constexpr std::uint64_t kMax = ~std::uint64_t{0};

TEST(Review, UpdateDecisionsMovesEverySuggestionExactly) {
  // Pending at 0..2 (advice of one code point) and 5..6 (advice of three), an applied one between
  // them and an ignored one after: the chosen take their ranges, the others move.
  const std::vector<AiSpan> list{span(0, 2, "\u4e00"), span(3, 4, "b", 1), span(5, 6, "\U0001F600xy"), span(8, 9, "", 2)};
  // Suggestion 0 shrinks from two code points to one, a shift of -1, so the applied one at 3..4
  // moves to 2..3. Suggestion 2 then starts at 5 - 1 = 4 and grows from one code point to three,
  // giving 4..7. The shift is now -1 + 2 = +1, and the ignored one moves from 8..9 to 9..10.
  const auto after = update_decisions(list, {0, 2}, {{0, 1}, {4, 7}});
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[0], span(0, 1, "\u4e00", 1));
  EXPECT_EQ((*after)[1], span(2, 3, "b", 1));
  EXPECT_EQ((*after)[2], span(4, 7, "\U0001F600xy", 1));
  EXPECT_EQ((*after)[3], span(9, 10, "", 2));

  // A refusal is all or nothing: one bad range or position gives no list at all, not a partly
  // updated one. The ranges are compared with those worked out from the list, so an answer that is
  // merely close is refused too.
  const struct {
    const char* name;
    std::vector<AiSpan> list;
    std::vector<std::size_t> chosen;
    std::vector<Range> ranges;
  } refused[] = {
      {"fewer ranges than chosen", list, {0, 2}, {{0, 1}}},
      {"a range one code point off", list, {0, 2}, {{0, 1}, {5, 8}}},
      {"a range that does not hold the advice", list, {0, 2}, {{0, 1}, {4, 6}}},
      {"a range that goes backwards", list, {0}, {{0, kMax}}},
      {"a chosen suggestion already decided", list, {1}, {{3, 4}}},
      {"a chosen position past the list", list, {7}, {{0, 1}}},
      // A growing edit before a suggestion at the very end of the 64-bit span moves it past it.
      {"a moved end past u64", {span(0, 0, "ab"), span(kMax - 1, kMax, "")}, {0}, {{0, 2}}},
      // A shrinking edit moves the next start below zero.
      {"a moved start below zero", {span(0, 5, ""), span(1, 1, "")}, {0}, {{0, 0}}},
  };
  for (const auto& r : refused) EXPECT_FALSE(update_decisions(r.list, r.chosen, r.ranges)) << r.name;
  // At the very edge the arithmetic still answers.
  const auto edge = update_decisions({span(0, 0, "a"), span(kMax - 1, kMax - 1, "")}, {0}, {{0, 1}});
  ASSERT_TRUE(edge);
  // One inserted code point moves kMax - 1 to exactly kMax, which still fits. The two inserted in
  // the table above would need kMax + 1.
  EXPECT_EQ((*edge)[1].start, kMax);
}

// A plan is accepted only if its body equals the old body with the edits made and its ranges are
// where those edits end up.
TEST(Review, EditPlansAreCheckedAgainstTheEdits) {
  // 😀他他说: the second 他 goes.
  const std::string body = "\U0001F600\u4ed6\u4ed6\u8bf4";
  // Positions count code points: 😀 is 0, the two 他 are 1 and 2, and 说 is 3. Counting bytes or
  // UTF-16 units would put the second 他 elsewhere, which is why the text starts with a character
  // above the basic plane.
  AiSpan doubled = span(2, 3, "");
  // The request sends the covered text as `orig` beside the range, so it has to be filled in here;
  // span() leaves it unset.
  doubled.original = "\u4ed6";
  const std::vector<AiSpan> list{doubled};
  EXPECT_EQ(apply_spans_request(body, list, {0}),
            R"({"version":1,"body":")" + body + R"(","spans":[{"start":2,"end":3,"orig":")" + "\u4ed6" +
                R"(","advice":""}]})");
  const auto edits = span_edits_of(list, {0});
  const std::string right = "\U0001F600\u4ed6\u8bf4";
  // The advice is empty, so the replaced range 2..3 shrinks to 2..2 in the new body. The unknown
  // member `x` is ignored and does not spoil the plan.
  EXPECT_TRUE(checked_edit_plan(tsm_test::parse_json(R"({"version":1,"body":")" + right + R"(","ranges":[{"start":2,"end":2}],"x":1})"),
                                body, edits));
  // In order: another version, a range one off, one range too many, a body that lost the wrong
  // character, a repeated key, a negative position, a missing body, and an answer that is not an
  // object.
  const char* unrecognized[] = {
      R"({"version":2,"body":")" "\U0001F600\u4ed6\u8bf4" R"(","ranges":[{"start":2,"end":2}]})",
      R"({"version":1,"body":")" "\U0001F600\u4ed6\u8bf4" R"(","ranges":[{"start":3,"end":3}]})",
      R"({"version":1,"body":")" "\U0001F600\u4ed6\u8bf4" R"(","ranges":[{"start":2,"end":2},{"start":2,"end":2}]})",
      R"({"version":1,"body":")" "\U0001F600\u4ed6\u4ed6" R"(","ranges":[{"start":2,"end":2}]})",
      R"({"version":1,"version":1,"body":")" "\U0001F600\u4ed6\u8bf4" R"(","ranges":[{"start":2,"end":2}]})",
      R"({"version":1,"body":")" "\U0001F600\u4ed6\u8bf4" R"(","ranges":[{"start":-2,"end":2}]})",
      R"({"version":1,"ranges":[]})",
      R"([1,"x",[]])",
  };
  for (const char* answer : unrecognized) EXPECT_FALSE(checked_edit_plan(tsm_test::parse_json(answer), body, edits)) << answer;
}

TEST(Review, DecisionRecordsOnTheWire) {
  // The spaces around the suggestion id must reach the wire unchanged, since trimming would make
  // it a different id. Without a rule note the record has no `rule` member at all.
  const Decision accept{"e1", " s-1 ", DecisionKind::accept, std::nullopt, 1700000000123};
  const Decision rule{"e2", "s-2", DecisionKind::dismiss_with_rule, RuleNote{"r-9", "\u522b\u52a8", true}, -1};
  // The order of members is part of the comparison, as the payload is matched as text. The true
  // flag of the note is written as the intent `protect`, and a negative time is passed on as it
  // is.
  EXPECT_EQ(decisions_payload({accept, rule}),
            R"({"events":[{"event_id":"e1","kind":"accept_clicked","suggestion":" s-1 ","clicked_ms":1700000000123},)"
            R"({"event_id":"e2","kind":"dismiss_with_rule","suggestion":"s-2","clicked_ms":-1,)"
            R"("rule":{"addr":"r-9","content":")" "\u522b\u52a8" R"(","intent":"protect"}}]})");
  EXPECT_EQ(decide_args("/b"), (std::vector<std::string>{"--json", "--project", "/b", "record", "decide"}));

  // Confirmation needs as many results as records sent, each of them `durable`. One durable result
  // therefore confirms one record but not two, and unknown members do not matter.
  const Json durable = tsm_test::parse_json(R"({"results":[{"state":"durable","x":1}],"more":true})");
  EXPECT_TRUE(decisions_confirmed(&durable, 1));
  EXPECT_FALSE(decisions_confirmed(&durable, 2));
  // A null pointer stands for no readable answer, and that confirms nothing.
  EXPECT_FALSE(decisions_confirmed(nullptr, 1));
  // Anything short of a clear yes leaves the records unconfirmed: a state other than `durable`, no
  // results, a repeated key, a result without a state, or an object where the list should be.
  for (const char* answer : {R"({"results":[{"state":"queued"}]})", R"({"results":[]})", R"({})",
                             R"({"results":[{"state":"durable"}],"results":[{"state":"durable"}]})",
                             R"({"results":[{}]})", R"({"results":{"state":"durable"}})"}) {
    const Json a = tsm_test::parse_json(answer);
    EXPECT_FALSE(decisions_confirmed(&a, 1)) << answer;
  }

  // The two moments may fall in the same millisecond, so the ids must differ by themselves and the
  // times are not compared.
  const ClickMoment one = ClickMoment::now(), two = ClickMoment::now();
  EXPECT_NE(one.event_id, two.event_id);
  EXPECT_EQ(one.event_id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(one.event_id.size(), 32u);
  EXPECT_GT(one.ms, 0);
}

TEST(Review, NeverAgainArgumentsAndWording) {
  // The text to avoid comes after `--`, so `-x` is not read as an option, and the replacement is
  // tied to its option with `=`. In the second call the replacement is only white space, so
  // `--becomes` is left out, while the spaces in ` a ` are kept.
  EXPECT_EQ(never_again_args("-x", "y", std::string("w1")),
            (std::vector<std::string>{"--json", "prefs", "never", "--work=w1", "--becomes=y", "--", "-x"}));
  EXPECT_EQ(never_again_args(" a ", " \t", std::nullopt), (std::vector<std::string>{"--json", "prefs", "never", "--", " a "}));
  // Quotes and control characters inside are made safe so the outer brackets stay balanced.
  EXPECT_EQ(rule_content("\u300c\u65e7\u300d\n", "\u65b0"),
            "\u522b\u628a\u300c\u300e\u65e7\u300f\u2423\u300d\u6539\u6210\u300c\u65b0\u300d");
  // With a blank replacement there is nothing to change the text into, so the sentence asks to
  // leave this wording alone and names no new one.
  EXPECT_EQ(rule_content("\u65e7", "  "), "\u300c\u65e7\u300d\u8fd9\u5904\u5199\u6cd5\u522b\u52a8");
  // The id is kept with its spaces; blank ones are refused, and so is a number, which is not
  // turned into text.
  EXPECT_EQ(rule_id_of(tsm_test::parse_json(R"({"rule_id":" r "})")), " r ");
  EXPECT_FALSE(rule_id_of(tsm_test::parse_json(R"({"rule_id":"  "})")));
  EXPECT_FALSE(rule_id_of(tsm_test::parse_json(R"({"rule_id":7})")));
}

// Of the text both sides share, up to eight code points are kept before the change and eight after
// it, and a cut is marked with an ellipsis. Of the heading's 14 code points the last eight,
// 只很长很长的标题, remain. Where nothing is shared, both texts are shown whole however long they are.
TEST(Review, ARowShowsTheChangeWithSomeOfWhatSurroundsIt) {
  // 长卡：很长很长的标题 … the heading of a long card, changed in its last character.
  const std::string heading = "# \u957f\u5361\uff1a\u4e00\u53ea\u5f88\u957f\u5f88\u957f\u7684\u6807\u9898";
  // Ten code points, two more than are kept after a change, so 段话 is cut and an ellipsis takes its
  // place.
  const std::string tail = "\u8fd8\u6709\u540e\u9762\u5f88\u957f\u7684\u4e00\u6bb5\u8bdd";  // 还有后面很长的一段话
  const std::string dots = "\u2026";
  // `shown` holds the covered side first and the advice second. Both sides are cut at the same
  // places, so in the deletion case the second one simply ends where the removed character stood.
  const struct {
    const char* name;
    std::string covered, advice;
    ChangeShown shown;
  } cases[] = {
      {"short texts whole", "\u7684\u7684", "\u7684", {"\u7684\u7684", "\u7684"}},
      {"a change deep in a long line", heading + "\u732b", heading + "\u72d7",
       {dots + "\u53ea\u5f88\u957f\u5f88\u957f\u7684\u6807\u9898" + "\u732b", dots + "\u53ea\u5f88\u957f\u5f88\u957f\u7684\u6807\u9898" + "\u72d7"}},
      {"shared text on both sides", heading + "\u732b" + tail, heading + "\u72d7" + tail,
       {dots + "\u53ea\u5f88\u957f\u5f88\u957f\u7684\u6807\u9898\u732b\u8fd8\u6709\u540e\u9762\u5f88\u957f\u7684\u4e00" + dots,
        dots + "\u53ea\u5f88\u957f\u5f88\u957f\u7684\u6807\u9898\u72d7\u8fd8\u6709\u540e\u9762\u5f88\u957f\u7684\u4e00" + dots}},
      {"a deletion at the end", heading + "\u732b", heading,
       {dots + "\u53ea\u5f88\u957f\u5f88\u957f\u7684\u6807\u9898\u732b", dots + "\u53ea\u5f88\u957f\u5f88\u957f\u7684\u6807\u9898"}},
      {"nothing shared", heading, "x", {heading, "x"}},
      {"characters above the basic plane count once", std::string(10, 'a') + "\xf0\x9f\x98\x80", std::string(10, 'a') + "b",
       {dots + "aaaaaaaa\xf0\x9f\x98\x80", dots + "aaaaaaaab"}},
  };
  for (const auto& c : cases) EXPECT_EQ(change_shown(c.covered, c.advice), c.shown) << c.name;
}

}  // namespace
