#pragma once
// The statistics of one card body: overall, word, syntax and passage figures over one
// segmentation, with the readability and diversity indexes. Pure computation: no files, never
// fails; any text, the empty one included, gives a complete record.
//
// Characters are Unicode scalar values; averages are rounded half away from zero to one decimal,
// and an average over nothing is 0; indexes and difficulties are whole numbers from 0 to 100.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/lexicon.h"
#include "stats/text.h"

namespace tessomar_stats {

// The overall figures.
struct Entirety {
  std::uint64_t chars = 0;        // characters that are not white space
  std::uint64_t cjk_chars = 0;    // CJK ideographs
  std::uint64_t numerals = 0;     // numerals that are not ideographs
  std::uint64_t white_space = 0;  // white-space characters
  std::uint64_t punctuation = 0;  // everything else that is not a letter
  std::uint64_t words = 0;
  std::uint64_t sentences = 0;
  std::uint64_t paragraphs = 0;
  double mean_word_length = 0;       // characters per word
  double mean_sentence_length = 0;   // non-white-space characters per sentence
  double mean_paragraph_length = 0;  // non-white-space characters per paragraph
  std::uint8_t readability = 0;
  std::uint8_t diversity = 0;
  bool operator==(const Entirety&) const = default;
};

// The word figures.
struct WordFigures {
  // Word tokens by part of speech and by kind of name (a name also counts as a noun).
  std::uint64_t nouns = 0, verbs = 0, adjectives = 0, pronouns = 0, adverbs = 0, prepositions = 0,
                conjunctions = 0;
  std::uint64_t person_names = 0, place_names = 0, organisations = 0, time_words = 0;
  // Distinct word texts, and how many of them each list of the lexicon holds.
  std::uint64_t distinct = 0, common = 0, rare = 0, idioms = 0, fresh = 0;
  // CJK ideographs by the articulation class of their pinyin initial.
  std::uint64_t labial = 0, lingual = 0, velar = 0, dental = 0, guttural = 0;
  // Word tokens by length in characters: 1, 2, 3, 4, 5 or more.
  std::uint64_t one_char = 0, two_chars = 0, three_chars = 0, four_chars = 0, more_chars = 0;
  std::uint8_t char_difficulty = 0;
  std::uint8_t word_difficulty = 0;
  bool operator==(const WordFigures&) const = default;
};

// The syntax figures.
struct SyntaxFigures {
  // Sentences against this body's own mean length and its deviation.
  std::uint64_t short_sentences = 0, medium_sentences = 0, long_sentences = 0;
  std::uint64_t longest_sentence = 0;  // non-white-space characters
  std::uint64_t with_negation = 0, without_negation = 0;
  std::uint64_t simple_sentences = 0, complex_sentences = 0;
  double mean_clauses = 0;
  std::uint64_t exclamations = 0, questions = 0, statements = 0;
  bool operator==(const SyntaxFigures&) const = default;
};

struct ParagraphFigures {
  std::uint64_t number = 0;  // from 1
  std::uint64_t chars = 0;   // non-white-space characters
  std::uint64_t words = 0;
  std::uint64_t sentences = 0;
  double mean_word_length = 0;
  double mean_sentence_length = 0;
  bool operator==(const ParagraphFigures&) const = default;
};

struct FrequentWord {
  std::string text;
  std::uint64_t count = 0;
  bool operator==(const FrequentWord&) const = default;
};

// The passage figures.
struct PassageFigures {
  std::vector<ParagraphFigures> paragraphs;
  // At most 20 content words, the most frequent first, equal counts in code point order.
  std::vector<FrequentWord> frequent;
  bool operator==(const PassageFigures&) const = default;
};

// The statistics record of one body. It owns everything it holds.
struct Stats {
  Entirety entirety;
  WordFigures words;
  SyntaxFigures syntax;
  PassageFigures passage;
};

// Segments the body with the shared segmenter and computes every figure against the shared
// lexicon (building either first if need be).
Stats compute(std::string_view body);
// The same over a given segmentation and lexicon.
Stats compute(std::string_view body, const text::Segmentation& segmentation, const Lexicon& lexicon);

// Builds the shared segmenter and lexicon, so that a later `compute` does not wait for them: for a
// worker thread, so the first analysis never holds up the window.
void warm();
// Whether both are built. Never blocks.
bool ready();

namespace entirety {
Entirety compute(std::string_view body, const text::Segmentation& segmentation, const Lexicon& lexicon);
}
namespace word {
WordFigures compute(std::string_view body, const text::Segmentation& segmentation, const Lexicon& lexicon);
}
namespace syntax {
SyntaxFigures compute(const text::Segmentation& segmentation);
}
namespace passage {
PassageFigures compute(const text::Segmentation& segmentation);
}
namespace readability {
// The readability index: a weighted sum of word-class and sentence-shape ratios, higher for
// easier reading; 0 without words.
std::uint8_t compute(const text::Segmentation& segmentation, const Lexicon& lexicon);
}

}  // namespace tessomar_stats
