/*
 * Scores a text from 0 to 100 as a weighted sum of shares: kinds of words per word, clauses and
 * simple sentences per sentence, and distinct words per word. One word can add to several counts,
 * such as a common word that is also a function word.
 */
#include "stats/pos.h"
#include "stats/rounding.h"
#include "stats/stats.h"

namespace tessomar_stats::readability {
namespace {

// Particles, conjunctions, adverbs, prepositions, interjections, onomatopoeia, modal particles and
// other function words.
bool is_function_tag(std::string_view tag) {
  if (tag.empty()) return false;
  // The letters c, d, p and u also admit longer tags such as uj; the others must match whole.
  switch (tag.front()) {
    case 'c': case 'd': case 'p': case 'u': return true;
    default: return tag == "e" || tag == "o" || tag == "y" || tag == "xc";
  }
}

}  // namespace

std::uint8_t compute(const text::Segmentation& segmentation, const Lexicon& lexicon) {
  const double w = static_cast<double>(segmentation.words().size());
  // Every share below divides by w.
  if (w == 0) return 0;
  const double s = static_cast<double>(segmentation.sentences().size());
  const double d = static_cast<double>(segmentation.distinct_words());
  double common = 0, rare = 0, function = 0, adversative = 0, pronoun = 0;
  for (const text::Word& word : segmentation.words()) {
    if (lexicon.is_common(word.text)) ++common;
    if (lexicon.is_rare(word.text)) ++rare;
    if (is_function_tag(word.tag)) ++function;
    if (pos::is_adversative(word.text)) ++adversative;
    if (word.tag.starts_with('r')) ++pronoun;
  }
  double clauses = 0, simple = 0;
  for (std::string_view sentence : segmentation.sentences()) {
    const text::Clauses c = text::clauses(sentence);
    clauses += static_cast<double>(c.count);
    if (!c.complex) ++simple;
  }
  double sum = 0;
  sum += rare / w * -5.09254566;
  sum += common / w * 1.59749072;
  sum += function / w * -1.49819955;
  sum += adversative / w * -15.7316275;
  sum += pronoun / w * 2.00534688;
  if (s > 0) {
    sum += clauses / s * -0.00715445227;
    sum += simple / s * 0.209061212;
    sum += w / s * -0.0000000117021314;
  }
  sum += d / w * 1.81993859;
  // Ten distinct words, five of them common, in one simple sentence of one clause sum to about
  // 2.82, which gives 93.
  return index_of(sum * 33);
}

}  // namespace tessomar_stats::readability
