/*
 * Makes one row of figures per paragraph and a ranking of the most frequent content words of the
 * whole text. The rows come from walking paragraphs, their sentences and the words of each
 * sentence; the ranking then counts over all words at once, whatever their paragraph.
 */
#include <algorithm>
#include <unordered_map>

#include "common/utf8.h"
#include "stats/rounding.h"
#include "stats/stats.h"

namespace tessomar_stats::passage {
namespace {

namespace utf8 = tessomar_common::utf8;

constexpr std::size_t kFrequentWords = 20;

// Content words: every noun tag, the one-letter tags a f i j l s t v, longer adjective and verb
// tags, and Latin words.
bool is_content_tag(std::string_view tag) {
  if (tag.empty()) return false;
  if (tag.front() == 'n' || tag == "eng") return true;
  // The tag ns passes by its first letter and vn by the last test, but tg fails, since t counts
  // only when it stands alone.
  if (tag.size() == 1) return std::string_view("afijlstv").find(tag.front()) != std::string_view::npos;
  return tag.front() == 'a' || tag.front() == 'v';
}

}  // namespace

PassageFigures compute(const text::Segmentation& segmentation) {
  PassageFigures f;
  // Runs on across paragraphs, because words_of takes a sentence's number in the whole text while
  // i restarts at 0 in each paragraph. Resetting it would read the first paragraph's words again.
  std::size_t sentence = 0;
  for (std::size_t k = 0; k < segmentation.paragraphs().size(); ++k) {
    const auto sentences = segmentation.sentences_of(k);
    ParagraphFigures row;
    row.number = k + 1;
    row.chars = text::non_white_count(segmentation.paragraphs()[k]);
    row.sentences = sentences.size();
    double word_chars = 0, sentence_chars = 0;
    for (std::size_t i = 0; i < sentences.size(); ++i, ++sentence) {
      sentence_chars += static_cast<double>(text::non_white_count(sentences[i]));
      for (const text::Word& w : segmentation.words_of(sentence)) {
        ++row.words;
        word_chars += static_cast<double>(utf8::count_chars(w.text));
      }
    }
    row.mean_word_length = average(word_chars, static_cast<double>(row.words));
    row.mean_sentence_length = average(sentence_chars, static_cast<double>(row.sentences));
    f.paragraphs.push_back(row);
  }

  std::unordered_map<std::string_view, std::uint64_t> counts;
  for (const text::Word& w : segmentation.words()) {
    if (is_content_tag(w.tag) && utf8::count_chars(w.text) >= 2) ++counts[w.text];
  }
  std::vector<std::pair<std::string_view, std::uint64_t>> ranked(counts.begin(), counts.end());
  // Equal counts are ordered by the words' bytes, so the result does not depend on the hash map's
  // order, not even at the cut to kFrequentWords.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  ranked.resize(std::min(ranked.size(), kFrequentWords));
  for (const auto& [word, count] : ranked) f.frequent.push_back({std::string(word), count});
  return f;
}

}  // namespace tessomar_stats::passage
