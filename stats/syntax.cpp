/*
 * Sorts the sentences of a segmentation by length, negation, clause structure and exclamation or
 * question marks. The lengths are measured in a first pass, because the limits for short and long
 * depend on the mean and deviation of the whole body; a second pass then classifies each sentence.
 */
#include <algorithm>
#include <cmath>

#include "stats/pos.h"
#include "stats/rounding.h"
#include "stats/stats.h"

namespace tessomar_stats::syntax {

SyntaxFigures compute(const text::Segmentation& segmentation) {
  SyntaxFigures f;
  const std::span<const std::string_view> sentences = segmentation.sentences();
  const std::size_t n = sentences.size();
  // The mean and the deviation divide by n, so an empty body leaves here with zeros.
  if (n == 0) return f;

  std::vector<double> lengths;
  lengths.reserve(n);
  for (std::string_view s : sentences) lengths.push_back(static_cast<double>(text::non_white_count(s)));
  double sum = 0;
  for (double l : lengths) sum += l;
  const double mean = sum / static_cast<double>(n);
  double squares = 0;
  for (double l : lengths) squares += (l - mean) * (l - mean);
  const double deviation = std::sqrt(squares / static_cast<double>(n));
  // The caps keep the limits within fixed bounds. One sentence of 60 has deviation 0, so the
  // limits become 50 and 49 and it is long; one of 7 gives 7 and 7 and is medium.
  const double short_below = std::clamp(std::max(std::round(mean - deviation), 0.0), 7.0, 50.0);
  const double long_above = std::min(std::round(mean + deviation), 49.0);

  double clauses = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = lengths[i];
    f.longest_sentence = std::max(f.longest_sentence, static_cast<std::uint64_t>(l));
    if (l < short_below) {
      ++f.short_sentences;
    } else if (l > long_above) {
      ++f.long_sentences;
    } else {
      ++f.medium_sentences;
    }

    const auto words = segmentation.words_of(i);
    const bool negated =
        std::any_of(words.begin(), words.end(), [](const text::Word& w) { return pos::is_negation(w.text); });
    ++(negated ? f.with_negation : f.without_negation);

    const text::Clauses c = text::clauses(sentences[i]);
    clauses += static_cast<double>(c.count);
    if (!c.complex) ++f.simple_sentences;

    const std::string_view s = sentences[i];
    // The exclamation mark is looked for first, so a sentence ending in ？！ is an exclamation.
    if (s.find("！") != std::string_view::npos || s.find('!') != std::string_view::npos) {
      ++f.exclamations;
    } else if (s.find("？") != std::string_view::npos || s.find('?') != std::string_view::npos) {
      ++f.questions;
    } else {
      ++f.statements;
    }
  }
  f.complex_sentences = n - f.simple_sentences;
  f.mean_clauses = average(clauses, static_cast<double>(n));
  return f;
}

}  // namespace tessomar_stats::syntax
