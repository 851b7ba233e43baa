/*
 * Checks the figures of each group against hand-counted bodies. A test picks a vocabulary for the
 * fake tagger, which fixes how the body is cut into words, and the helper below segments the body,
 * runs the whole computation with a tiny fixed lexicon and hands back the record. Expected numbers
 * therefore depend on neither the real segmenter nor the built-in lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "stats/stats.h"
#include "stats/tests/fake_tagger.h"

namespace tessomar_stats {
namespace {

using testing::FakeTagger;
using text::Segmentation;

// A small lexicon of fixture lists.
const Lexicon& fixture() {
  // The arguments are, in order, character levels, word levels, common words, rare words, idioms
  // and fresh words. The difficulty and vocabulary cases below count on exactly these entries.
  static const Lexicon lexicon("一\t1\n中\t2\n国\t4\n",
                               "一定\t1\n好的\t2\n国家\t4\n",
                               "的\n好的\n国家\n",
                               "龃龉\n",
                               "一丘之貉\n",
                               "一世无患\n");
  return lexicon;
}

// The tagger is taken by value and lives until the figures are computed, because the words view
// tags stored in its vocabulary. The returned record owns its data and may outlive it.
Stats figures(std::string_view body, FakeTagger tagger) {
  const Segmentation s = Segmentation::make(body, tagger);
  return compute(body, s, fixture());
}

// The classes do not overlap: 〇 counts as an ideograph and not as a numeral, while ½ and Ⅻ are
// numerals. Symbols such as © and the emoji fall under punctuation, and é, a letter, adds only to
// the characters.
TEST(Entirety, CharacterClasses) {
  const struct {
    std::string_view body;
    std::uint64_t chars, cjk, numerals, white, punctuation;
  } cases[] = {
      {"你好，world 123！", 12, 2, 3, 1, 2},
      {"１２½©😀", 5, 0, 3, 0, 2},
      {"Ⅻ〇é\t\n\u3000", 3, 1, 1, 3, 0},
  };
  for (const auto& c : cases) {
    const Entirety e = figures(c.body, FakeTagger{}).entirety;
    EXPECT_EQ(e.chars, c.chars) << c.body;
    EXPECT_EQ(e.cjk_chars, c.cjk) << c.body;
    EXPECT_EQ(e.numerals, c.numerals) << c.body;
    EXPECT_EQ(e.white_space, c.white) << c.body;
    EXPECT_EQ(e.punctuation, c.punctuation) << c.body;
  }
}

TEST(Entirety, EmptyBodyGivesZeros) {
  const Stats s = figures("", FakeTagger{});
  EXPECT_EQ(s.entirety, Entirety{});
  EXPECT_EQ(s.words, WordFigures{});
  EXPECT_EQ(s.syntax, SyntaxFigures{});
  EXPECT_EQ(s.passage, PassageFigures{});
}

// The blank before the last full stop belongs to the second sentence but adds nothing to its
// length.
TEST(Entirety, AveragesRoundToOneDecimal) {
  // Words of 2, 1 and 2 characters: 1.7; sentences of 4 and 3 (white space not counted): 3.5.
  const Entirety e = figures("你好们。甲乙 。", FakeTagger({{"你好", "l"}, {"甲乙", "n"}})).entirety;
  EXPECT_EQ(e.words, 3u);
  EXPECT_EQ(e.sentences, 2u);
  EXPECT_EQ(e.paragraphs, 1u);
  EXPECT_DOUBLE_EQ(e.mean_word_length, 1.7);
  EXPECT_DOUBLE_EQ(e.mean_sentence_length, 3.5);
  EXPECT_DOUBLE_EQ(e.mean_paragraph_length, 7.0);
}

TEST(Readability, WeightedRatiosAndDiversity) {
  // 的/uj alone: 69.9975 rounds to 70.
  Entirety e = figures("的", FakeTagger({{"的", "uj"}})).entirety;
  EXPECT_EQ(e.readability, 70);
  EXPECT_EQ(e.diversity, 100);
  // Ten tokens of one word, ten different words, three of one.
  EXPECT_EQ(figures("好好好好好好好好好好", FakeTagger{}).entirety.diversity, 10);
  EXPECT_EQ(figures("甲乙丙丁戊己庚辛壬癸", FakeTagger{}).entirety.diversity, 100);
  // One distinct text among three tokens is 33.3 percent, which rounds to 33.
  EXPECT_EQ(figures("好好好", FakeTagger{}).entirety.diversity, 33);
  // Adversatives and rare words drive the sum below zero: held at 0.
  EXPECT_EQ(figures("然而龃龉却不过", FakeTagger({{"然而", "c"}, {"龃龉", "n"}, {"不过", "c"}})).entirety.readability, 0);
  // No kept word at all.
  EXPECT_EQ(figures("。！", FakeTagger{}).entirety.readability, 0);
}

// The single-sentence rows have deviation 0, so the mean alone sets both limits. The rows 5 and 7
// lie on either side of the lower bound, 49 and 50 on either side of the upper one.
TEST(Syntax, LengthThresholdsFollowTheBodysOwnMean) {
  const struct {
    std::size_t chars;
    std::uint64_t short_n, medium_n, long_n;
  } cases[] = {{30, 0, 1, 0}, {5, 1, 0, 0}, {60, 0, 0, 1}, {7, 0, 1, 0}, {49, 0, 1, 0}, {50, 0, 0, 1}};
  for (const auto& c : cases) {
    std::string body;
    // Starting at 1 leaves room for the full stop, which counts towards the sentence length.
    for (std::size_t i = 1; i < c.chars; ++i) body += "字";
    body += "。";
    const SyntaxFigures f = figures(body, FakeTagger{}).syntax;
    EXPECT_EQ(f.short_sentences, c.short_n) << c.chars;
    EXPECT_EQ(f.medium_sentences, c.medium_n) << c.chars;
    EXPECT_EQ(f.long_sentences, c.long_n) << c.chars;
    EXPECT_EQ(f.longest_sentence, c.chars);
  }
  // Lengths 3, 17 and 11: mean 10.3, deviation 5.7; short below 7 (5 is raised to 7), long above 16.
  const SyntaxFigures mixed = figures("一二。一二三四五六七八九十一二三四五六。一二三四五六七八九十。", FakeTagger{}).syntax;
  EXPECT_EQ(mixed.short_sentences, 1u);
  EXPECT_EQ(mixed.medium_sentences, 1u);
  EXPECT_EQ(mixed.long_sentences, 1u);
}

// Negation is decided on whole words: 没有 counts, but 不错 does not although it contains 不.
TEST(Syntax, NegationClausesAndSentenceTypes) {
  const FakeTagger tagger({{"不", "d"}, {"没有", "v"}, {"不错", "a"}, {"好的", "l"}});
  SyntaxFigures f = figures("他不来。我没有去。好的。", tagger).syntax;
  EXPECT_EQ(f.with_negation, 2u);
  EXPECT_EQ(f.without_negation, 1u);
  // The trailing ——。 has no letter or number, so it joins the sentence before it and only one
  // sentence is counted.
  f = figures("这不错。——。", tagger).syntax;
  EXPECT_EQ(f.with_negation, 0u);
  EXPECT_EQ(f.without_negation, 1u);

  f = figures("我们，你们、他们；都来了。", tagger).syntax;
  EXPECT_EQ(f.simple_sentences, 0u);
  EXPECT_EQ(f.complex_sentences, 1u);
  EXPECT_DOUBLE_EQ(f.mean_clauses, 4.0);

  // Six sentences come out of this body. The mark ！ after 真的？ stays with that sentence and makes
  // it an exclamation.
  f = figures("你说呢？快走！走吧。这是真的？！Why? No!", tagger).syntax;
  EXPECT_EQ(f.questions, 2u);
  EXPECT_EQ(f.exclamations, 3u);
  EXPECT_EQ(f.statements, 1u);
}

// A paragraph of marks alone still gets a row and a number, with its 4 characters but no words or
// sentences, and its averages are 0. In the first row 3 word characters over 2 words give 1.5, and
// 5 characters over 2 sentences give 2.5.
TEST(Passage, ParagraphRows) {
  const PassageFigures f = figures("甲乙。丙！\n\n——！？\n\n好", FakeTagger({{"甲乙", "n"}})).passage;
  ASSERT_EQ(f.paragraphs.size(), 3u);
  EXPECT_EQ(f.paragraphs[0], (ParagraphFigures{1, 5, 2, 2, 1.5, 2.5}));
  EXPECT_EQ(f.paragraphs[1], (ParagraphFigures{2, 4, 0, 0, 0.0, 0.0}));
  EXPECT_EQ(f.paragraphs[2], (ParagraphFigures{3, 1, 1, 1, 1.0, 1.0}));
}

// 人 is a noun that occurs three times but is a single character, and it is left out. The tags uj,
// r, d, m and tg are left out too, while vn, ad, i, ns and eng are kept. Words seen once follow in
// code point order, so GPT precedes the Chinese ones.
TEST(Passage, FrequentWordsAreContentWordsMostFrequentFirst) {
  const FakeTagger tagger({{"人", "n"},     {"的", "uj"},   {"我们", "r"},  {"国家", "n"},   {"人民", "n"},
                           {"美丽", "a"},   {"跑步", "v"},  {"运行", "vn"}, {"GPT", "eng"},  {"很好", "d"},
                           {"一千", "m"},   {"成语", "i"},  {"北京", "ns"}, {"时代", "tg"}, {"快速", "ad"}});
  const PassageFigures f = figures("国家人民人民国家人民的的的人人人我们我们美丽跑步运行GPT很好一千成语北京时代快速", tagger).passage;
  const std::vector<FrequentWord> want = {{"人民", 3}, {"国家", 2}, {"GPT", 1},  {"北京", 1}, {"快速", 1},
                                          {"成语", 1}, {"美丽", 1}, {"跑步", 1}, {"运行", 1}};
  EXPECT_EQ(f.frequent, want);

  std::string many;
  FakeTagger::Vocabulary vocabulary;
  // Makes 25 different two-character nouns, 词A to 词Y, each seen once, so only the limit of 20 can
  // shorten the list.
  for (int i = 0; i < 25; ++i) {
    const std::string word = "词" + std::string(1, static_cast<char>('A' + i));
    vocabulary.emplace_back(word, "n");
    many += word;
  }
  EXPECT_EQ(figures(many, FakeTagger(vocabulary)).passage.frequent.size(), 20u);
}

// The body has 17 tokens, which the five length counts share out as 2, 10, 1, 2 and 2. 国家 appears
// three times, so 15 texts are distinct. Idioms are counted by the lexicon's list and not by tag:
// 一世无患 is tagged i, yet it counts only as fresh.
TEST(WordFigures, PartsOfSpeechLengthsAndVocabulary) {
  const FakeTagger tagger({{"李四", "nrt"}, {"今天", "t"},     {"时", "tg"},  {"研究", "vn"},   {"国家", "n"},
                           {"好的", "l"},   {"一丘之貉", "i"}, {"一世无患", "i"}, {"龃龉", "n"}, {"Hello", "eng"},
                           {"东", "f"},     {"这里", "s"},     {"北京", "ns"}, {"新华社", "nt"}, {"中华人民共和国", "ns"}});
  const WordFigures f = figures("李四今天时研究国家国家国家好的一丘之貉一世无患龃龉Hello东这里北京新华社中华人民共和国", tagger).words;
  EXPECT_EQ(f.person_names, 1u);
  EXPECT_EQ(f.time_words, 1u);
  EXPECT_EQ(f.place_names, 2u);
  EXPECT_EQ(f.organisations, 1u);
  // 李四 今天 国家×3 龃龉 东 这里 北京 新华社 中华人民共和国; 时 (tg) and 研究 (vn) are not nouns.
  EXPECT_EQ(f.nouns, 11u);
  EXPECT_EQ(f.verbs, 1u);
  EXPECT_EQ(f.one_char, 2u);
  EXPECT_EQ(f.two_chars, 10u);
  EXPECT_EQ(f.three_chars, 1u);
  EXPECT_EQ(f.four_chars, 2u);
  EXPECT_EQ(f.more_chars, 2u);
  EXPECT_EQ(f.distinct, 15u);
  EXPECT_EQ(f.common, 2u);  // 国家 and 好的, once each
  EXPECT_EQ(f.rare, 1u);
  EXPECT_EQ(f.idioms, 1u);
  EXPECT_EQ(f.fresh, 1u);
}

// Fields left out of an expected record are 0, so each row also checks that no other class was
// touched. 爱 begins with a vowel and so has no initial to classify.
TEST(WordFigures, ArticulationClassesByPinyinInitial) {
  const struct {
    std::string_view body;
    WordFigures want;
  } cases[] = {
      {"中国人", {.dental = 2, .guttural = 1}},
      {"爱", {}},
      {"我", {.labial = 1}},
      {"月", {.velar = 1}},
      {"女", {.lingual = 1}},
      {"〇", {.lingual = 1}},
      {"abc123，", {}},
  };
  for (const auto& c : cases) {
    const WordFigures f = word::compute(c.body, Segmentation::make(c.body, FakeTagger{}), fixture());
    EXPECT_EQ(f.labial, c.want.labial) << c.body;
    EXPECT_EQ(f.lingual, c.want.lingual) << c.body;
    EXPECT_EQ(f.velar, c.want.velar) << c.body;
    EXPECT_EQ(f.dental, c.want.dental) << c.body;
    EXPECT_EQ(f.guttural, c.want.guttural) << c.body;
  }
}

// The expected values fit a mean character level divided by 6 and a mean word level divided by 4,
// as percentages. An unlisted character weighs 6 and an unlisted word 3.5. For 一定 the characters
// give (1 + 6) / 2 / 6, or 58, and the word gives 1 / 4, or 25.
TEST(WordFigures, Difficulties) {
  const struct {
    std::string_view body;
    std::uint8_t chars;
    std::uint8_t words;
  } cases[] = {
      {"一", 17, 88},        // a level-1 character; the word 一 is not listed
      {"丐", 100, 88},       // an unlisted character
      {"abc", 0, 88},        // no ideograph; a Latin word weighs 3.5
      {"一定", 58, 25},      // characters 1 and 6; word level 1
      {"好的", 100, 50},     // word level 2
      {"国家", 83, 100},     // characters 4 and 6; word level 4
      {"〇", 100, 88},       // 〇 is an ideograph for difficulty
      {"", 0, 0},
  };
  const FakeTagger tagger({{"一定", "d"}, {"好的", "l"}, {"国家", "n"}, {"abc", "eng"}});
  for (const auto& c : cases) {
    const WordFigures f = figures(c.body, tagger).words;
    EXPECT_EQ(f.char_difficulty, c.chars) << c.body;
    EXPECT_EQ(f.word_difficulty, c.words) << c.body;
  }
}

}  // namespace
}  // namespace tessomar_stats
