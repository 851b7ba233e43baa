/*
 * Checks the metadiscourse report from matched markers to its totals. The first two tests hand
 * over words already cut, so the matches don't depend on the segmenter, while the last gives raw
 * text to the whole path. Throughout, repeated markers count once per occurrence in the
 * annotations and totals but share one entry.
 */
#include "annotate/report.h"

#include <gtest/gtest.h>

#include "annotate/tests/cut.h"

namespace tessomar_annotate {
namespace {

using tsm_annotate_test::Cut;

Report report_for(const std::vector<std::string>& words) {
  Cut cut(words);
  const Dict& dict = Dict::shared();
  return report_of(meta::find_in(cut.text(), cut.tokens(), dict), dict);
}

struct ReportCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<AnnotationKind> kinds;
  std::vector<CategoryCount> categories;
  // Senses summed over occurrences: 因此 twice with two senses each, plus 但是 with two, gives 6.
  std::size_t sense_total;
};

TEST(MetadiscourseReport, KindsAndCategoriesFollowTheMarkersSenses) {
  using K = AnnotationKind;
  const std::vector<ReportCase> cases = {
      {"no marker", {"下雨", "了"}, {}, {}, 0},
      {"two senses in one class", {"不过", "下雨"}, {K::discourse}, {{"条件式", 1}, {"转折式", 1}}, 2},
      {"senses in both classes", {"事实上", "下雨"}, {K::ambiguous}, {{"注释说明", 1}, {"表强调", 1}}, 2},
      {"both senses interpersonal", {"众所周知", "下雨"}, {K::interpersonal}, {{"信息情况标记语", 1}, {"表强调", 1}}, 2},
      {"an unclassified marker", {"这样", "下雨"}, {K::discourse}, {{"待归类", 1}}, 1},
      {"larger counts first", {"因此", "但是", "因此"}, {K::discourse, K::discourse, K::discourse},
       {{"推论式", 2}, {"注释说明", 2}, {"条件式", 1}, {"转折式", 1}}, 6},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    Report r = report_for(c.words);
    std::vector<AnnotationKind> kinds;
    for (const Annotation& a : r.annotations) kinds.push_back(a.kind);
    EXPECT_EQ(kinds, c.kinds);
    // Vector equality makes the order count too, including that of categories with equal counts.
    EXPECT_EQ(r.summary.categories, c.categories);
    EXPECT_EQ(r.summary.total, c.kinds.size());
    // Holds only if every annotation falls under exactly one kind.
    EXPECT_EQ(r.summary.discourse + r.summary.interpersonal + r.summary.ambiguous, r.summary.total);
    EXPECT_EQ(r.summary.sense_total, c.sense_total);
  }
}

TEST(MetadiscourseReport, OneRecordPerDistinctMarkerAndTwoSpansForATwoPartOne) {
  Report r = report_for({"因为", "下雨", "，", "所以", "。", "其实", "，", "其实", "。", "其实"});
  // Fatal on a mismatch, since the indexing below would run past the end.
  ASSERT_EQ(r.annotations.size(), 4u);
  // Spans are half-open and count characters, not bytes: 因为 is 0 to 2, 下雨 and the comma take 2 to
  // 5, 所以 is 5 to 7.
  EXPECT_EQ(r.annotations[0], (Annotation{"因为……所以", {{0, 2}, {5, 7}}, 0, AnnotationKind::discourse}));
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(r.annotations[i].word, "其实");
    // The three occurrences point at the same record, the second in entries.
    EXPECT_EQ(r.annotations[i].info, 1u);
  }
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].word, "因为……所以");
  EXPECT_EQ(r.entries[0].senses, (std::vector<Sense>{{"语篇元话语", "衔接连贯标记语", "推论式"}}));
  EXPECT_EQ(r.entries[1].senses.size(), 2u);
  EXPECT_EQ(r.summary.discourse, 1u);
  EXPECT_EQ(r.summary.ambiguous, 3u);
  // One sense for the pair plus three occurrences of 其实 with two each: 1 + 3 × 2 = 7.
  EXPECT_EQ(r.summary.sense_total, 7u);
}

TEST(MetadiscourseReport, TheReportOfATextCutByTheSegmenter) {
  Report r = metadiscourse("因为下雨，所以没去。");
  ASSERT_EQ(r.annotations.size(), 1u);
  // The same offsets as with the hand-cut words, so the segmenter must keep both halves whole.
  EXPECT_EQ(r.annotations[0].spans, (std::vector<meta::Span>{{0, 2}, {5, 7}}));
  EXPECT_EQ(r.summary.categories, (std::vector<CategoryCount>{{"推论式", 1}}));
  EXPECT_EQ(r.summary.discourse, 1u);

  Report empty = metadiscourse("");
  EXPECT_TRUE(empty.annotations.empty() && empty.entries.empty() && empty.summary.categories.empty());
  // Empty text must leave every count at its default.
  EXPECT_EQ(empty.summary, Summary{});
}

}  // namespace
}  // namespace tessomar_annotate
