/*
 * Pins down the rules for cutting a body into paragraphs, sentences and words, and the character
 * tests behind them. Most cutting cases use a tagger without vocabulary, which makes every
 * character a word, so the paragraph and sentence limits can be checked without regard to word
 * choice.
 */
#include "stats/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/tests/fake_tagger.h"

namespace tessomar_stats::text {
namespace {

using Texts = std::vector<std::string_view>;

// Spans have no equality operator, so the views are copied into a vector to be compared. They
// still point into the body.
Texts all(std::span<const std::string_view> s) { return Texts(s.begin(), s.end()); }

// Words from an empty vocabulary carry a literal tag, so nothing refers to the temporary tagger
// afterwards.
Segmentation cut(std::string_view body) { return Segmentation::make(body, testing::FakeTagger{}); }

// A single line feed stays inside a paragraph. The carriage return is white space and so does not
// break up a blank line, and of four line feeds the second pair encloses an empty piece, which is
// dropped.
TEST(Segmentation, ParagraphsAreSeparatedByBlankLines) {
  const struct {
    std::string_view body;
    Texts paragraphs;
  } cases[] = {
      {"", {}},
      {" \n\t\u3000\n", {}},
      {"甲\n乙", {"甲\n乙"}},
      {"甲\n\n乙", {"甲", "乙"}},
      {"甲\n \t\n乙", {"甲", "乙"}},
      {"甲\r\n\r\n乙", {"甲", "乙"}},
      {"甲\n\n\n\n乙", {"甲", "乙"}},
      {"  甲 \n\n\n", {"甲"}},
      {"甲\n。\n\n乙", {"甲\n。", "乙"}},
  };
  for (const auto& c : cases) EXPECT_EQ(all(cut(c.body).paragraphs()), c.paragraphs) << c.body;
}

// A full stop is a decimal point only with a digit on both sides, so 图1. ends a sentence. Marks
// with no sentence before them, as in .5折 or ……开始了, go with the text that follows, and a paragraph
// of marks alone has no sentence.
TEST(Segmentation, SentencesEndAtMarksAndKeepMarkOnlyTails) {
  const struct {
    std::string_view paragraph;
    Texts sentences;
  } cases[] = {
      {"今天下雨。明天晴。", {"今天下雨。", "明天晴。"}},
      {"你好", {"你好"}},
      {"圆周率是3.14。", {"圆周率是3.14。"}},
      {"见图1.后文", {"见图1.", "后文"}},
      {"版本2.", {"版本2."}},
      {".5折", {".5折"}},
      {"好！！", {"好！！"}},
      {"真的吗？！", {"真的吗？！"}},
      {"然后……。", {"然后……。"}},
      {"“走吧。”他说。", {"“走吧。", "”他说。"}},
      {"“走吧。”", {"“走吧。”"}},
      {"……开始了。", {"……开始了。"}},
      {"——！", {}},
      {"一，二；三：四。五", {"一，二；三：四。", "五"}},
      {"第一行\n第二行。 尾", {"第一行\n第二行。", " 尾"}},
      {"Wait... what?!", {"Wait...", " what?!"}},
  };
  for (const auto& c : cases) EXPECT_EQ(all(cut(c.paragraph).sentences()), c.sentences) << c.paragraph;
}

// Sentence numbers run through the whole body: the middle paragraph has none, so the third one
// owns sentences 2 and 3. The dashes in sentence 3 are not a word, which leaves 走 alone.
TEST(Segmentation, ParagraphsOwnTheirSentencesAndSentencesTheirWords) {
  const std::string body = "他来了。好！\n\n——！\n\n2024年GPT发布。——\n走";
  const Segmentation s = Segmentation::make(body, testing::FakeTagger({{"2024", "m"}, {"GPT", "eng"}, {"发布", "v"}}));
  ASSERT_EQ(s.paragraphs().size(), 3u);
  EXPECT_EQ(all(s.sentences_of(0)), (Texts{"他来了。", "好！"}));
  EXPECT_TRUE(s.sentences_of(1).empty());
  EXPECT_EQ(all(s.sentences_of(2)), (Texts{"2024年GPT发布。", "——\n走"}));
  ASSERT_EQ(s.sentences().size(), 4u);
  std::vector<std::string_view> kept;
  for (const Word& w : s.words_of(2)) kept.push_back(w.text);
  EXPECT_EQ(kept, (Texts{"2024", "年", "GPT", "发布"}));
  EXPECT_EQ(s.words_of(3).size(), 1u);
  EXPECT_EQ(s.words().size(), 3u + 1u + 4u + 1u);
  // Every word is a view into the body.
  for (const Word& w : s.words()) {
    EXPECT_GE(w.text.data(), body.data());
    EXPECT_LE(w.text.data() + w.text.size(), body.data() + body.size());
  }
}

// Simplified and traditional forms, and upper and lower case, stay different words; only the
// repeated 苹果 is merged.
TEST(Segmentation, DistinctWordsCompareTextsExactly) {
  const Segmentation s = Segmentation::make(
      "苹果蘋果Apple apple苹果", testing::FakeTagger({{"苹果", "n"}, {"蘋果", "n"}, {"Apple", "eng"}, {"apple", "eng"}}));
  EXPECT_EQ(s.words().size(), 5u);
  EXPECT_EQ(s.distinct_words(), 4u);
  EXPECT_EQ(cut("").distinct_words(), 0u);
}

// The values are mostly first or last members of the ideograph ranges, then code points just
// outside them.
TEST(TextRules, CharacterClassesAndCounts) {
  for (char32_t c : {U'\u4E00', U'\u9FFF', U'\u3400', U'\u4DBF', U'\uF900', U'\U00020000', U'\U0002A700', U'\U0002F800',
                     U'\U000323AF', U'〇'}) {
    EXPECT_TRUE(is_cjk(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'\u4DC0', U'\u3006', U'\U0002A6E0', U'\U000323B0', U'a', U'，'}) {
    EXPECT_FALSE(is_cjk(c)) << std::hex << static_cast<unsigned>(c);
  }
  const struct {
    std::string_view text;
    bool word;
  } words[] = {{"2024", true}, {"GPT", true}, {"中", true}, {"½", true}, {"。", false}, {"——", false},
               {" ", false},   {"\n", false}, {"", false},  {"©", false}, {"“a”", true}};
  for (const auto& w : words) EXPECT_EQ(is_word_text(w.text), w.word) << w.text;
  EXPECT_EQ(non_white_count("a b\u3000c\n\u00A0"), 3u);
  EXPECT_EQ(non_white_count(""), 0u);
}

// A separator makes a sentence complex even when it parts nothing, while only pieces holding
// something other than white space are counted: a, ,b has 2.
TEST(TextRules, ClausesBetweenSeparators) {
  const struct {
    std::string_view sentence;
    std::size_t count;
    bool complex;
  } cases[] = {
      {"我们，你们、他们；都来了。", 4, true}, {"好。", 1, false}, {"结尾，", 1, true}, {"，", 0, true},
      {"a, ,b", 2, true},                  {"  ", 0, false},   {"甲—乙:丙;丁：戊", 5, true},
  };
  for (const auto& c : cases) {
    const Clauses got = clauses(c.sentence);
    EXPECT_EQ(got.count, c.count) << c.sentence;
    EXPECT_EQ(got.complex, c.complex) << c.sentence;
  }
}

}  // namespace
}  // namespace tessomar_stats::text
