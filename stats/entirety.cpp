/*
 * Gathers the figures for a whole text: one pass over the body sorts its characters into kinds,
 * and the segmentation supplies the words, sentences and paragraphs for the counts, mean lengths,
 * readability and diversity. The body and the segmentation must describe the same text, or the
 * figures will not agree.
 */
#include "common/utf8.h"
#include "stats/rounding.h"
#include "stats/stats.h"

namespace tessomar_stats::entirety {

namespace utf8 = tessomar_common::utf8;

Entirety compute(std::string_view body, const text::Segmentation& segmentation, const Lexicon& lexicon) {
  Entirety e;
  // utf8::next moves pos past the character it reads, so the loop has no step of its own. Letters
  // that are neither CJK nor numerals add to chars alone.
  for (std::size_t pos = 0; pos < body.size();) {
    const char32_t c = utf8::next(body, pos);
    if (utf8::is_white_space(c)) {
      ++e.white_space;
      continue;
    }
    ++e.chars;
    // Numerals before letters: a letter-like numeral such as Ⅻ is a numeral.
    if (text::is_cjk(c)) {
      ++e.cjk_chars;
    } else if (text::is_numeral(c)) {
      ++e.numerals;
    } else if (!utf8::is_alphabetic(c)) {
      ++e.punctuation;
    }
  }
  e.words = segmentation.words().size();
  e.sentences = segmentation.sentences().size();
  e.paragraphs = segmentation.paragraphs().size();

  double word_chars = 0, sentence_chars = 0, paragraph_chars = 0;
  for (const text::Word& w : segmentation.words()) word_chars += static_cast<double>(utf8::count_chars(w.text));
  for (std::string_view s : segmentation.sentences()) sentence_chars += static_cast<double>(text::non_white_count(s));
  for (std::string_view p : segmentation.paragraphs()) paragraph_chars += static_cast<double>(text::non_white_count(p));
  e.mean_word_length = average(word_chars, static_cast<double>(e.words));
  e.mean_sentence_length = average(sentence_chars, static_cast<double>(e.sentences));
  e.mean_paragraph_length = average(paragraph_chars, static_cast<double>(e.paragraphs));

  e.readability = readability::compute(segmentation, lexicon);
  if (e.words > 0) {
    // Three distinct words among four give 75. Without words the division is skipped.
    e.diversity = index_of(static_cast<double>(segmentation.distinct_words()) / static_cast<double>(e.words) * 100);
  }
  return e;
}

}  // namespace tessomar_stats::entirety
