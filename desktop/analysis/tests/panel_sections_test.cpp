/*
 * Checks how the statistics panel's content is put together as plain data, with no window
 * involved. The small builders are tried first on literal tables: number text, bar scaling and
 * marker tooltips. The later tests hand made-up statistics or a report to `tab_sections` and read
 * the returned sections, whose bodies are ordered lists of pieces told apart by `kind`. Titles and
 * labels depend on the shared flag `i18n::EN`, so a test that sets it must put it back to false
 * for those that follow.
 */
#include "desktop/analysis/panel_sections.h"

#include <gtest/gtest.h>

#include "desktop/i18n/i18n.h"

namespace {

using namespace tessomar_desktop::analysis;
using Kind = Piece::Kind;

// Holds the interface in English for one scope. The destructor also runs when a failed ASSERT
// returns early; it sets false and does not restore an earlier value, so it must not be nested.
struct English {
  English() { i18n::EN = true; }
  ~English() { i18n::EN = false; }
};

// 100.25 is exact in binary and lies midway between two results; the tie goes to the even digit,
// giving 100.2, not 100.3.
TEST(PanelSections, AveragesCarryExactlyOneDecimal) {
  const struct {
    double value;
    const char* want;
  } cases[] = {{2, "2.0"}, {12.5, "12.5"}, {0, "0.0"}, {3.04, "3.0"}, {100.25, "100.2"}};
  for (const auto& c : cases) EXPECT_EQ(one_decimal(c.value), c.want) << c.value;
}

// Fractions are count divided by the largest count, in input order: 2, 4, 4 gives 0.5, 1, 1. When
// all counts are zero there is no scale to divide by, and the no-data piece is expected.
TEST(PanelSections, BarGroupsScaleToTheLargestOrShowNoData) {
  const struct {
    std::vector<std::uint64_t> counts;
    std::vector<float> want;  // empty: the no-data line
  } cases[] = {
      {{0, 0, 0, 0, 0}, {}},
      {{3, 0}, {1.0f, 0.0f}},
      {{2, 4, 4}, {0.5f, 1.0f, 1.0f}},
      {{0, 7}, {0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::uint64_t>> items;
    for (std::uint64_t n : c.counts) items.emplace_back("x", n);
    const Piece got = bar_group(items);
    if (c.want.empty()) {
      EXPECT_EQ(got.kind, Kind::no_data);
      continue;
    }
    ASSERT_EQ(got.kind, Kind::bars);
    // Must stop the test on a mismatch, since the loop below indexes `got.bars` by the expected
    // size.
    ASSERT_EQ(got.bars.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_FLOAT_EQ(got.bars[i].fraction, c.want[i]) << i;
      EXPECT_EQ(got.bars[i].count, c.counts[i]);
    }
  }
}

tessomar_annotate::EntryInfo entry(std::vector<tessomar_annotate::Sense> senses,
                                   std::vector<tessomar_annotate::Example> examples = {}, bool unclassified = false) {
  tessomar_annotate::EntryInfo out;
  out.word = "w";
  out.senses = std::move(senses);
  out.examples = std::move(examples);
  out.unclassified = unclassified;
  return out;
}

// The first line joins the third field of each sense with " / "; the first example's sentence
// follows, then its author and title. Without an author the whole source line goes, title
// included. An unclassified entry shows no category.
TEST(PanelSections, MarkerTooltipsJoinCategoriesThenTheFirstExample) {
  using tessomar_annotate::EntryInfo;
  const tessomar_annotate::Sense hedge{"\u4eba\u9645\u5143\u8bdd\u8bed", "\u6001\u5ea6", "\u6a21\u7cca\u8bed"};
  const tessomar_annotate::Sense link{"\u8bed\u7bc7\u5143\u8bdd\u8bed", "\u8fc7\u6e21", "\u8f6c\u6298"};
  const tessomar_annotate::Example with_author{"\u9c81\u8fc5", "\u300a\u6545\u4e61\u300b", "\u6211\u60f3\u3002"};
  const tessomar_annotate::Example no_author{"", "\u300a\u65e0\u540d\u300b", "\u53e5\u5b50\u3002"};
  const struct {
    const char* name;
    EntryInfo entry;
    std::string want;
  } cases[] = {
      {"unclassified, no example", entry({{"w", "w", "w"}}, {}, true), ""},
      {"unclassified with example", entry({{"w", "w", "w"}}, {with_author}, true),
       "\u6211\u60f3\u3002\n\u2014\u2014\u9c81\u8fc5\u300a\u6545\u4e61\u300b"},
      {"one sense and an example", entry({hedge}, {with_author, no_author}),
       "\u6a21\u7cca\u8bed\n\u6211\u60f3\u3002\n\u2014\u2014\u9c81\u8fc5\u300a\u6545\u4e61\u300b"},
      {"two senses, no example", entry({hedge, link}), "\u6a21\u7cca\u8bed / \u8f6c\u6298"},
      {"example without author", entry({link}, {no_author}), "\u8f6c\u6298\n\u53e5\u5b50\u3002"},
  };
  for (const auto& c : cases) EXPECT_EQ(marker_tooltip(c.entry), c.want) << c.name;
}

TEST(PanelSections, ParagraphBarsAreCappedAndScaledOverEveryRow) {
  English en;
  tessomar_stats::Stats stats;
  // Only the 31st paragraph has 200 characters and it falls past the 30 bars, so the 30th bar
  // reads 100 / 200 = 0.5; scaling over the visible rows alone would give 1.
  for (std::uint64_t n = 1; n <= 31; ++n) stats.passage.paragraphs.push_back({.number = n, .chars = n == 31 ? 200u : 100u});
  // The rarest word comes first, so a count of 1 on the first chip shows that the given order is
  // kept.
  for (int i = 0; i < 25; ++i) stats.passage.frequent.push_back({"w" + std::to_string(i), i == 0 ? 1u : 2u});
  const std::vector<Section> sections = tab_sections(3, stats, nullptr);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, "Paragraphs");
  ASSERT_EQ(sections[0].body.size(), 2u);
  const Piece& bars = sections[0].body[0];
  ASSERT_EQ(bars.bars.size(), 30u);
  EXPECT_EQ(bars.bars[0].label, "\u00b61");
  EXPECT_FLOAT_EQ(bars.bars[29].fraction, 0.5f);  // the longest, the 31st, sets the scale
  EXPECT_EQ(sections[0].body[1].kind, Kind::more);
  EXPECT_EQ(sections[0].body[1].more, 1u);
  const Piece& cloud = sections[1].body[0];
  ASSERT_EQ(cloud.kind, Kind::chips);
  EXPECT_EQ(cloud.chips.size(), 20u);
  EXPECT_EQ(cloud.chips[0].count, 1u);

  // Empty statistics still yield both sections, each with a no-data piece, whereas the marker tab
  // without a report yields no sections.
  const std::vector<Section> empty = tab_sections(3, tessomar_stats::Stats{}, nullptr);
  EXPECT_EQ(empty[0].body[0].kind, Kind::no_data);
  EXPECT_EQ(empty[1].body[0].kind, Kind::no_data);
}

TEST(PanelSections, MarkerChipsStopAtSixtyAndKeepTheDictionaryWords) {
  English en;
  EXPECT_TRUE(tab_sections(4, {}, nullptr).empty());
  tessomar_annotate::Report report;
  report.entries.push_back(entry({{"a", "b", "\u56e0\u679c"}}));
  tessomar_annotate::Annotation hit;
  hit.word = "\u56e0\u4e3a\u2026\u2026\u6240\u4ee5";
  // Identical hits are not merged: 61 give 60 chips and a remainder of 1.
  for (int i = 0; i < 61; ++i) report.annotations.push_back(hit);
  report.summary.discourse = 61;
  const std::vector<Section> sections = tab_sections(4, {}, &report);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, "Metadiscourse");
  EXPECT_EQ(sections[0].body[0].bars[0].fraction, 1.0f);
  EXPECT_EQ(sections[0].body[1].kind, Kind::advice);
  ASSERT_EQ(sections[1].body.size(), 2u);
  ASSERT_EQ(sections[1].body[0].chips.size(), 60u);
  // The chip shows the hit's own word, while its tooltip comes from the entry, whose word is "w".
  EXPECT_EQ(sections[1].body[0].chips[0].word, "\u56e0\u4e3a\u2026\u2026\u6240\u4ee5");
  EXPECT_EQ(sections[1].body[0].chips[0].tooltip, "\u56e0\u679c");
  EXPECT_EQ(sections[1].body[1].more, 1u);
}

TEST(PanelSections, TabsFollowTheInterfaceLanguage) {
  const struct {
    bool english;
    int tab;
    const char* first_title;
    const char* first_label;
  } cases[] = {
      {false, 0, "\u98ce\u683c", "\u53ef\u8bfb\u6307\u6570"}, {true, 0, "Style", "Readability"},
      {false, 1, "\u5b57\u97f3", "\u5507\u97f3"},             {true, 2, "Sentence length", "Short"},
  };
  tessomar_stats::Stats stats;
  // A nonzero count keeps the bar groups read below from turning into no-data pieces.
  stats.words.labial = 1;
  stats.syntax.short_sentences = 1;
  for (const auto& c : cases) {
    i18n::EN = c.english;
    const std::vector<Section> sections = tab_sections(c.tab, stats, nullptr);
    EXPECT_EQ(sections[0].title, c.first_title);
    const Piece& first = sections[0].body[0];
    // Gauges and bars keep their labels in separate lists, so the kind decides which one to read.
    EXPECT_EQ(first.kind == Kind::gauges ? first.gauges[0].label : first.bars[0].label, c.first_label);
  }
  i18n::EN = false;
}

}  // namespace
