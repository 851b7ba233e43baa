// The span edit checker on a table of texts and edit lists: what each list makes of its text, and
// which edit a refused list names; then plans from elsewhere checked against those edits.

#include "insight/span_edits.h"

#include <gtest/gtest.h>

namespace {

namespace span_edits = tessomar_insight::span_edits;
using span_edits::SpanEdit;
using span_edits::SpanEditPlan;

// 他他说 with an emoji before the doubled word; 😀 is one code point (two UTF-16 units).
constexpr const char* kEmoji = "\U0001F600\u4ed6\u4ed6\u8bf4";

// Each row either yields a whole new body or is refused outright. The accepted rows show that
// edits run in ascending order and may touch or share an insertion point, while overlapping,
// backward or out-of-range edits are refused.
TEST(SpanEdits, ApplyTable) {
  const struct {
    const char* name;
    std::string text;
    // Each edit gives the text expected under the range, its replacement, then start and end as a
    // half-open range in code points of the original text. In the emoji text the second 他 is at
    // [2, 3); counting UTF-16 units would give [3, 4), which lands on 说 and is refused.
    std::vector<SpanEdit> edits;
    std::string body;  // empty with an error
    // Where each replacement lands in the new body, one range per edit in the same order. For "ab"
    // with a→"xyz" and b deleted, the ranges are {0, 3} and {3, 3}: a deletion keeps an empty
    // range, shifted by the edits before it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // Null marks a row that must succeed. Otherwise it is the exact message, which counts edits
    // from 1, so a fault in the second edit reads 第 2 条.
    const char* error;
  } cases[] = {
      {"no edits keep the text", "abc", {}, "abc", {}, nullptr},
      {"an edit that touches the one before", "abcd", {{"ab", "X", 0, 2}, {"cd", "Y", 2, 4}}, "XY", {{0, 1}, {1, 2}}, nullptr},
      {"two insertions at one place keep their order", "ab", {{"", "1", 1, 1}, {"", "2", 1, 1}}, "a12b", {{1, 2}, {2, 3}},
       nullptr},
      {"a longer replacement then a deletion", "ab", {{"a", "xyz", 0, 1}, {"b", "", 1, 2}}, "xyz", {{0, 3}, {3, 3}}, nullptr},
      {"an edit up to the end", "abc", {{"c", "C", 2, 3}}, "abC", {{2, 3}}, nullptr},
      {"CJK counts characters", "\u4ed6\u4ed6\u8bf4,\u6211", {{"\u4ed6", "", 1, 2}, {",", "\uff0c", 3, 4}},
       "\u4ed6\u8bf4\uff0c\u6211", {{1, 1}, {2, 3}}, nullptr},
      {"an emoji is one code point", kEmoji, {{"\u4ed6", "", 2, 3}}, "\U0001F600\u4ed6\u8bf4", {{2, 2}}, nullptr},
      {"an emoji as the replacement", "a,b", {{",", "\U0001F600\U0001F600", 1, 2}, {"b", "B", 2, 3}},
       "a\U0001F600\U0001F600B", {{1, 3}, {3, 4}}, nullptr},
      {"an edit past the end", "abc", {{"c", "", 3, 4}}, "", {}, "\u7b2c 1 \u6761\u5efa\u8bae\u8303\u56f4\u65e0\u6548\u3001\u4e71\u5e8f\u6216\u91cd\u53e0"},
      {"an edit inside the one before", "abcd", {{"ab", "", 0, 2}, {"bc", "", 1, 3}}, "", {},
       "\u7b2c 2 \u6761\u5efa\u8bae\u8303\u56f4\u65e0\u6548\u3001\u4e71\u5e8f\u6216\u91cd\u53e0"},
      {"a range that goes backwards", "abcd", {{"", "", 2, 1}}, "", {},
       "\u7b2c 1 \u6761\u5efa\u8bae\u8303\u56f4\u65e0\u6548\u3001\u4e71\u5e8f\u6216\u91cd\u53e0"},
      {"offsets far past the text", "ab", {{"", "", ~std::uint64_t{0}, ~std::uint64_t{0}}}, "", {},
       "\u7b2c 1 \u6761\u5efa\u8bae\u8303\u56f4\u65e0\u6548\u3001\u4e71\u5e8f\u6216\u91cd\u53e0"},
      {"moved text no longer under the range", "xab", {{"x", "", 0, 1}, {"ab", "", 2, 3}}, "", {},
       "\u7b2c 2 \u6761\u5efa\u8bae\u539f\u6587\u5df2\u53d8\u5316"},
      {"a range counted in UTF-16 misses the emoji's text", kEmoji, {{"\u4ed6", "", 3, 4}}, "", {},
       "\u7b2c 1 \u6761\u5efa\u8bae\u539f\u6587\u5df2\u53d8\u5316"},
      {"line breaks, tabs and form feeds are a card's own", "ab", {{"b", "\r\n\t\f", 1, 2}}, "a\r\n\t\f", {{1, 5}},
       nullptr},
      {"a NUL is no card's", "ab", {{"a", "A", 0, 1}, {"b", std::string("x\0y", 3), 1, 2}}, "", {},
       "\u7b2c 2 \u6761\u5efa\u8bae\u7684\u6539\u6cd5\u91cc\u6709\u63a7\u5236\u5b57\u7b26\uff0c\u5361\u7247\u91cc\u4e0d\u80fd\u653e\u8fd9\u79cd\u5b57\u7b26"},
      {"nor an escape or a C1 control", "ab", {{"b", "\x1b[31m\u0085", 1, 2}}, "", {},
       "\u7b2c 1 \u6761\u5efa\u8bae\u7684\u6539\u6cd5\u91cc\u6709\u63a7\u5236\u5b57\u7b26\uff0c\u5361\u7247\u91cc\u4e0d\u80fd\u653e\u8fd9\u79cd\u5b57\u7b26"},
  };
  for (const auto& c : cases) {
    auto made = span_edits::apply_span_edits(c.text, c.edits);
    if (c.error != nullptr) {
      // ASSERT rather than EXPECT, because the next line reads the error, which exists only when
      // the call was refused. A failure here ends the whole test, so later rows do not run.
      ASSERT_FALSE(made) << c.name;
      EXPECT_EQ(made.error().message(), c.error) << c.name;
      // A refused row has no value to compare; its body and ranges are only placeholders.
      continue;
    }
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a successful result.
    ASSERT_TRUE(made) << c.name << ": " << made.error().message();
    EXPECT_EQ(made->body, c.body) << c.name;
    EXPECT_EQ(made->ranges, c.ranges) << c.name;
  }
}

TEST(SpanEdits, PlansFromElsewhereMustMatchExactly) {
  const std::string text = "\U0001F600\u4ed6\u4ed6\u8bf4,\u6211";  // 😀他他说,我
  const std::vector<SpanEdit> edits{{"\u4ed6", "", 2, 3}, {",", "\uff0c", 4, 5}};
  // Removing the 他 at 2 leaves the empty range {2, 2} and moves everything after it back by one,
  // so the comma from [4, 5) ends up at {3, 4}.
  const SpanEditPlan right{"\U0001F600\u4ed6\u8bf4\uff0c\u6211", {{2, 2}, {3, 4}}};
  EXPECT_TRUE(span_edits::validate_span_edit_plan(text, edits, right));

  const char* body_differs = "\u6279\u91cf\u5efa\u8bae\u8fd4\u56de\u7684\u6b63\u6587\u4e0e\u786e\u8ba4\u7684\u4fee\u6539\u4e0d\u4e00\u81f4\uff0c\u672a\u5e94\u7528";
  const char* ranges_differ = "\u6279\u91cf\u5efa\u8bae\u8fd4\u56de\u7684\u504f\u79fb\u4e0e\u786e\u8ba4\u7684\u4fee\u6539\u4e0d\u4e00\u81f4\uff0c\u672a\u5e94\u7528";
  const struct {
    const char* name;
    // Each plan spoils just one half of the right one, so the message shows which half was caught.
    // The short list {{2, 2}} is a prefix of the right ranges, so comparing only the shared
    // entries would let it through.
    SpanEditPlan plan;
    const char* error;
  } wrong[] = {
      {"a changed body", {"\U0001F600\u4ed6\u8bf4,\u6211", right.ranges}, body_differs},
      {"a body one byte longer", {right.body + " ", right.ranges}, body_differs},
      {"one range off by one", {right.body, {{3, 3}, {3, 4}}}, ranges_differ},
      {"one range too many", {right.body, {{2, 2}, {3, 4}, {4, 4}}}, ranges_differ},
      {"one range too few", {right.body, {{2, 2}}}, ranges_differ},
  };
  for (const auto& w : wrong) {
    auto checked = span_edits::validate_span_edit_plan(text, edits, w.plan);
    // Stops before error() is read from a plan that was wrongly accepted.
    ASSERT_FALSE(checked) << w.name;
    EXPECT_EQ(checked.error().message(), w.error) << w.name;
  }
  // A stale plan, made for edits the text no longer holds, fails on the edits before any plan.
  auto stale = span_edits::validate_span_edit_plan("\u4ed6\u8bf4,\u6211", edits, right);
  ASSERT_FALSE(stale);
  // In the shorter text, position 2 holds the comma instead of 他, so the first edit fails on its
  // text. The second edit's [4, 5) also lies past the four characters, but the first failing edit
  // is the one named.
  EXPECT_EQ(stale.error().message(), "\u7b2c 1 \u6761\u5efa\u8bae\u539f\u6587\u5df2\u53d8\u5316");
}

}  // namespace
