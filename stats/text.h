#pragma once
// The segmentation of a card body that every statistic reads (paragraphs, sentences, tagged
// words), and the character rules the statistics share.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "segment/segmenter.h"

namespace tessomar_stats::text {

// One kept word: its text, a view into the body, and its part-of-speech tag (may be empty).
using Word = tessomar_segment::TaggedWord;

// Tags one sentence: the words covering it from left to right, as views into the sentence, with
// tags that outlive the segmentation. The shared segmenter's `tag` is the one the application
// uses; tests give words of their choosing.
using Tagger = std::function<std::vector<Word>(std::string_view sentence)>;

// A CJK ideograph: U+4E00–U+9FFF, U+3400–U+4DBF, U+F900–U+FAFF, U+20000–U+2A6DF,
// U+2A700–U+2EBEF, U+2F800–U+2FA1F, U+30000–U+323AF, or 〇 (U+3007).
bool is_cjk(char32_t c);
// A numeral: an ASCII digit or any character of general category Nd, Nl or No.
bool is_numeral(char32_t c);
// An ASCII letter or digit, or a character that is Alphabetic or a number.
bool is_alphanumeric(char32_t c);
// The clause separators , : ; — 、 ， ： ；
bool is_clause_separator(char32_t c);

// True when the text holds an alphanumeric character: a word worth keeping.
bool is_word_text(std::string_view text);
// The characters of the text that are not white space.
std::size_t non_white_count(std::string_view text);

// A sentence's clauses: the pieces between clause separators that hold more than white space.
// A sentence with a separator is complex even when the separator ends it.
struct Clauses {
  std::size_t count = 0;
  bool complex = false;
};
Clauses clauses(std::string_view sentence);

// One body cut into paragraphs, sentences and tagged words. Every text is a view into the body,
// which must outlive the segmentation.
class Segmentation {
 public:
  // Cuts the body, tagging each sentence with the shared segmenter (built first if need be).
  static Segmentation make(std::string_view body);
  // Cuts the body, tagging each sentence with `tag`.
  static Segmentation make(std::string_view body, const Tagger& tag);

  // The paragraphs, trimmed of white space, none empty.
  std::span<const std::string_view> paragraphs() const { return paragraphs_; }
  // Every sentence of the body in order (untrimmed).
  std::span<const std::string_view> sentences() const { return sentences_; }
  // The sentences of one paragraph, a run of `sentences()`.
  std::span<const std::string_view> sentences_of(std::size_t paragraph) const;
  // Every kept word of the body in order.
  std::span<const Word> words() const { return words_; }
  // The kept words of one sentence, a run of `words()`.
  std::span<const Word> words_of(std::size_t sentence) const;
  // How many different word texts there are (compared exactly).
  std::size_t distinct_words() const { return distinct_words_; }

 private:
  std::vector<std::string_view> paragraphs_;
  std::vector<std::string_view> sentences_;
  std::vector<Word> words_;
  // Where each paragraph's sentences and each sentence's words begin, with the total at the end.
  std::vector<std::size_t> paragraph_starts_{0};
  std::vector<std::size_t> sentence_starts_{0};
  std::size_t distinct_words_ = 0;
};

}  // namespace tessomar_stats::text
