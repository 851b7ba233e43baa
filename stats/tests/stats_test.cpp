#include "stats/stats.h"

#include <gtest/gtest.h>

namespace tessomar_stats {
namespace {

// These go through the shared segmenter and the built-in lexicon, as the application does.

TEST(Stats, EmptyAndBlankBodiesGiveZeroRecords) {
  for (std::string_view body : {"", " \n\n\t\u3000"}) {
    const Stats s = compute(body);
    EXPECT_EQ(s.entirety.chars, 0u);
    EXPECT_EQ(s.entirety.words, 0u);
    EXPECT_EQ(s.entirety.readability, 0);
    EXPECT_EQ(s.entirety.diversity, 0);
    EXPECT_EQ(s.words, WordFigures{});
    EXPECT_EQ(s.syntax, SyntaxFigures{});
    EXPECT_TRUE(s.passage.paragraphs.empty());
    EXPECT_TRUE(s.passage.frequent.empty());
  }
}

TEST(Stats, LatinOnlyText) {
  const Stats s = compute("Hello world. This is GPT-4!\n\nSecond paragraph");
  EXPECT_EQ(s.entirety.cjk_chars, 0u);
  EXPECT_EQ(s.entirety.numerals, 1u);
  EXPECT_EQ(s.entirety.punctuation, 3u);
  EXPECT_EQ(s.entirety.sentences, 3u);
  EXPECT_EQ(s.entirety.paragraphs, 2u);
  // Hello world This is GPT 4 Second paragraph: Latin words, and 4 a numeral.
  EXPECT_EQ(s.entirety.words, 8u);
  EXPECT_EQ(s.words.char_difficulty, 0);
  EXPECT_EQ(s.words.labial + s.words.lingual + s.words.velar + s.words.dental + s.words.guttural, 0u);
  EXPECT_EQ(s.syntax.exclamations, 1u);
  ASSERT_FALSE(s.passage.frequent.empty());
  EXPECT_EQ(s.passage.frequent[0].text, "GPT");
}

TEST(Stats, MixedChineseText) {
  const Stats s = compute("我来到北京清华大学写小说。他不来，我没有去！\n\n2024年，iPhone的价格是5999元？");
  EXPECT_EQ(s.entirety.paragraphs, 2u);
  EXPECT_EQ(s.entirety.sentences, 3u);
  EXPECT_EQ(s.syntax.with_negation, 1u);
  EXPECT_EQ(s.syntax.exclamations, 1u);
  EXPECT_EQ(s.syntax.questions, 1u);
  EXPECT_EQ(s.syntax.complex_sentences, 2u);
  EXPECT_GE(s.words.place_names, 1u);   // 北京
  EXPECT_GE(s.words.organisations, 1u); // 清华大学
  EXPECT_GT(s.entirety.readability, 0);
  EXPECT_LE(s.entirety.readability, 100);
  EXPECT_GT(s.words.char_difficulty, 0);
  EXPECT_EQ(s.passage.paragraphs.size(), 2u);
  EXPECT_EQ(s.passage.paragraphs[0].sentences + s.passage.paragraphs[1].sentences, 3u);
  EXPECT_EQ(s.passage.paragraphs[0].words + s.passage.paragraphs[1].words, s.entirety.words);
}

// CTest runs every case in a process of its own, where nothing has built the shared data yet.
TEST(Stats, WarmBuildsTheSharedData) {
  if (ready()) GTEST_SKIP() << "an earlier case of this process built the shared data";
  warm();
  EXPECT_TRUE(ready());
}

}  // namespace
}  // namespace tessomar_stats
