/*
 * Tests matching at three levels: `find_in` over hand-cut words, the `Index` tables and
 * `find_after` on their own, and `find` with the real segmenter. Cutting by hand fixes the token
 * boundaries, so those cases do not depend on how the segmenter splits a text. Hits are turned
 * into words and character spans before comparison, so a failure shows the marker instead of a
 * bare entry number.
 */
#include "annotate/matching.h"

#include <gtest/gtest.h>

#include "annotate/tests/cut.h"

namespace tessomar_annotate::meta {
namespace {

using tsm_annotate_test::Cut;

// A hit as its marker's word and its spans, for readable tables.
struct Seen {
  std::string word;
  std::vector<Span> spans;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// `Seen`.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.word;
  for (const Span& span : s.spans) *os << " [" << span.start << ", " << span.end << ")";
}

// `dict` must be the one the hits were found with, as their entry numbers are positions in it.
std::vector<Seen> seen(const std::vector<Hit>& hits, const Dict& dict) {
  std::vector<Seen> out;
  for (const Hit& h : hits) out.push_back({dict.entries[h.entry].word, h.spans});
  return out;
}

struct MatchCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<Seen> hits;
};

TEST(MetadiscourseMatching, FindsMarkersOnWordBoundariesOverTheBuiltInDictionary) {
  // Each is a single token. The head 因为 ends at 2, so the tail starts at 100 in one case and at
  // 101 in the other, just within and just past the allowed gap.
  const std::string gap98(98, 'x'), gap99(99, 'x');
  const std::vector<MatchCase> cases = {
      {"head and tail in one sentence", {"因为", "下雨", "，", "所以", "没", "去", "。"}, {{"因为……所以", {{0, 2}, {5, 7}}}}},
      {"a full stop parts them", {"因为", "下雨", "。", "所以", "没", "去"}, {{"因为", {{0, 2}}}, {"所以", {{5, 7}}}}},
      {"98 characters between pair", {"因为", gap98, "所以"}, {{"因为……所以", {{0, 2}, {100, 102}}}}},
      {"99 characters between do not", {"因为", gap99, "所以"}, {{"因为", {{0, 2}}}, {"所以", {{101, 103}}}}},
      {"a decimal point is no sentence end", {"因为", "3.5", "所以"}, {{"因为……所以", {{0, 2}, {5, 7}}}}},
      {"a full stop after a word is", {"因为", "end", ".", "所以"}, {{"因为", {{0, 2}}}, {"所以", {{6, 8}}}}},
      {"a single line break is not", {"因为", "\n", "所以"}, {{"因为……所以", {{0, 2}, {3, 5}}}}},
      {"a blank line is", {"因为", "\n", " \t", "\n", "所以"}, {{"因为", {{0, 2}}}, {"所以", {{6, 8}}}}},
      {"a marker inside a word is not found", {"可以", "走"}, {}},
      {"the longer plain marker wins", {"比如", "说"}, {{"比如说", {{0, 3}}}}},
      {"the tail that starts first wins", {"因为", "累", "就", "睡", "所以"}, {{"因为……就", {{0, 2}, {3, 4}}}, {"所以", {{5, 7}}}}},
      {"at one start the longer tail wins", {"虽然", "累", "但", "是", "没", "睡"}, {{"虽然……但是", {{0, 2}, {3, 5}}}}},
      {"words between head and tail stay free", {"因为", "但是", "下雨", "所以"},
       {{"因为……所以", {{0, 2}, {6, 8}}}, {"但是", {{2, 4}}}}},
      {"a word taken as a tail serves nothing else", {"因为", "雨", "所以", "所以"},
       {{"因为……所以", {{0, 2}, {3, 5}}}, {"所以", {{5, 7}}}}},
      {"nothing at all", {"下雨", "了"}, {}},
  };
  const Dict& dict = Dict::shared();
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Cut cut(c.words);
    EXPECT_EQ(seen(find_in(cut.text(), cut.tokens(), dict), dict), c.hits);
  }
}

// At token 0 the longest piece is 甲乙, but it heads no two-part marker, so the head loop goes on to
// 甲 and finds 丙. That leaves 乙 free to be a hit of its own.
TEST(MetadiscourseMatching, ATwoPartMarkerIsPreferredToALongerPlainOne) {
  Dict dict = Dict::parse("{\"w\":\"甲\",\"c\":[[\"a\",\"b\",\"c\"]]}\n"
                          "{\"w\":\"甲乙\",\"c\":[[\"a\",\"b\",\"c\"]]}\n"
                          "{\"w\":\"乙\",\"c\":[[\"a\",\"b\",\"c\"]]}\n"
                          "{\"w\":\"甲……丙\",\"c\":[[\"a\",\"b\",\"c\"]]}");
  Cut cut({"甲", "乙", "丙"});
  EXPECT_EQ(seen(find_in(cut.text(), cut.tokens(), dict), dict),
            (std::vector<Seen>{{"甲……丙", {{0, 1}, {2, 3}}}, {"乙", {{1, 2}}}}));

  Cut lone({"丙", "甲", "乙"});  // no tail after the head: the longest plain marker
  EXPECT_EQ(seen(find_in(lone.text(), lone.tokens(), dict), dict), (std::vector<Seen>{{"甲乙", {{1, 3}}}}));
}

TEST(MetadiscourseMatching, TheIndexListsPiecesLongestFirstAndSentencesByTheirEnds) {
  Dict dict = Dict::parse("{\"w\":\"比如\",\"c\":[[\"a\",\"b\",\"c\"]]}\n"
                          "{\"w\":\"比如说\",\"c\":[[\"a\",\"b\",\"c\"]]}");
  Cut cut({"比如", "说", "！", "比如"});
  Index index = Index::build(cut.text(), cut.tokens(), dict);
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // 比如 is piece 0 and 比如说 piece 1; the longer range comes first although it was found second.
  EXPECT_EQ(index.starts[0], (Pairs{{1, 2}, {0, 1}}));
  EXPECT_EQ(index.occurrences[0], (Pairs{{0, 1}, {3, 4}}));
  // The exclamation mark belongs to sentence 0, and the token after it opens sentence 1.
  EXPECT_EQ(index.sentence_of, (std::vector<std::uint32_t>{0, 0, 0, 1}));
  std::vector<std::uint8_t> used(4, 0);
  EXPECT_EQ(index.find_after(0, 1, 0, std::nullopt, used), std::nullopt);  // the next one is in sentence 1
  EXPECT_EQ(index.find_after(0, 1, 1, std::nullopt, used), (std::pair<std::uint32_t, std::uint32_t>{3, 4}));
  // From token 0 the first occurrence lies in sentence 0, so the search ends there, before the
  // limit matters.
  EXPECT_EQ(index.find_after(0, 0, 1, 3, used), std::nullopt);
  // With its only occurrence in sentence 1 taken, the piece is no longer found.
  used[3] = 1;
  EXPECT_EQ(index.find_after(0, 1, 1, std::nullopt, used), std::nullopt);
}

TEST(MetadiscourseMatching, FindsMarkersInATextCutByTheSegmenter) {
  const Dict& dict = Dict::shared();
  EXPECT_EQ(seen(find("因为下雨，所以没去。"), dict), (std::vector<Seen>{{"因为……所以", {{0, 2}, {5, 7}}}}));
  EXPECT_TRUE(find("").empty());
  // White space alone gives no hits, whether or not the segmenter makes tokens of it.
  EXPECT_TRUE(find(" \n\u3000\n").empty());
  // The English sentence and its space take 20 characters and hold no marker, so the first hit
  // starts at 20.
  EXPECT_EQ(seen(find("Rain, so we stayed. 其实我们很想去。"), dict), (std::vector<Seen>{{"其实", {{20, 22}}}, {"我们", {{22, 24}}}}));
}

}  // namespace
}  // namespace tessomar_annotate::meta
