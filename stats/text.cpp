/*
 * Cuts a body into paragraphs, sentences and words, and supplies the character rules the figures
 * share. The paragraphs are cut first, then the sentences within each, and each sentence is tagged
 * on its own, so no word crosses a sentence end. The levels are flat lists joined by tables of
 * offsets. Paragraphs and sentences are views into the body, which must outlive the segmentation.
 */
#include "stats/text.h"

#include <string>
#include <unordered_set>

#include "common/card_text.h"
#include "common/utf8.h"

namespace tessomar_stats::text {
namespace {

namespace utf8 = tessomar_common::utf8;

// Full-width digits are not included, so a full stop between two of them still ends a sentence.
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool ends_sentence(char32_t c) {
  switch (c) {
    case U'.': case U'!': case U'?': case U'…': case U'。': case U'？': case U'！': return true;
    default: return false;
  }
}

// Paragraphs are separated by a blank line: a second line feed with only white space since the
// first one.
std::vector<std::string_view> cut_paragraphs(std::string_view body) {
  std::vector<std::string_view> out;
  auto add = [&](std::size_t from, std::size_t to) {
    // Trimming happens before the empty test, so a stretch of white space never becomes a
    // paragraph.
    std::string_view p = utf8::trim(body.substr(from, to - from));
    if (!p.empty()) out.push_back(p);
  };
  // Set while a line feed has been seen with only white space after it; any other character clears
  // it.
  bool pending = false;
  std::size_t start = 0, pending_at = 0;
  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next(body, pos);
    if (c == U'\n') {
      if (!pending) {
        pending = true;
        pending_at = at;
      } else {
        // The paragraph stops before the first line feed of the pair and the next begins after the
        // second. Clearing the flag makes a third line feed start a new pair.
        add(start, pending_at);
        start = pos;
        pending = false;
      }
    } else if (!utf8::is_white_space(c)) {
      pending = false;
    }
  }
  add(start, body.size());
  return out;
}

// The sentences of one paragraph, appended to `out`.
void cut_sentences(std::string_view paragraph, std::vector<std::string_view>& out) {
  // The characters are decoded up front because the decimal point test looks both ways. ends[i] is
  // the byte offset just after character i.
  std::u32string chars;
  std::vector<std::size_t> ends;
  for (std::size_t pos = 0; pos < paragraph.size();) {
    chars.push_back(utf8::next(paragraph, pos));
    ends.push_back(pos);
  }
  // Sentences of earlier paragraphs are already in the list; this mark keeps stray marks from
  // joining one of them.
  const std::size_t first = out.size();
  std::size_t start = 0;
  bool content = false;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (is_alphanumeric(c)) content = true;
    if (!ends_sentence(c)) continue;
    // A full stop between two digits is a decimal point (3.14).
    if (c == U'.' && i > 0 && i + 1 < chars.size() && is_ascii_digit(chars[i - 1]) && is_ascii_digit(chars[i + 1])) {
      continue;
    }
    const std::size_t end = ends[i];
    if (content) {
      out.push_back(paragraph.substr(start, end - start));
      start = end;
    } else if (out.size() > first) {
      // Marks without content (好！！, ……) stay with the sentence before them.
      const std::string_view last = out.back();
      // The last sentence ends exactly where this piece starts, so it can be widened in place. For
      // 好！！ the first mark closes 好！ and the second extends it.
      out.back() = std::string_view(last.data(), paragraph.data() + end - last.data());
      start = end;
    }
    content = false;
  }
  // Text after the last mark is a sentence if it has a letter or number. Otherwise, like a closing
  // quotation mark, it joins the sentence before it, or is dropped if there is none.
  if (start < paragraph.size()) {
    if (content) {
      out.push_back(paragraph.substr(start));
    } else if (out.size() > first) {
      const std::string_view last = out.back();
      out.back() = std::string_view(last.data(), paragraph.data() + paragraph.size() - last.data());
    }
  }
}

}  // namespace

bool is_cjk(char32_t c) {
  // 〇 (0x3007) lies outside the ideograph blocks and needs its own test.
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2EBEF) || (c >= 0x2F800 && c <= 0x2FA1F) ||
         (c >= 0x30000 && c <= 0x323AF) || c == 0x3007;
}

bool is_numeral(char32_t c) { return is_ascii_digit(c) || utf8::is_number(c); }

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return utf8::is_alphabetic(c) || utf8::is_number(c);
}

bool is_clause_separator(char32_t c) {
  switch (c) {
    case U',': case U':': case U';': case U'—': case U'、': case U'，': case U'：': case U'；': return true;
    default: return false;
  }
}

bool is_word_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (is_alphanumeric(utf8::next(text, pos))) return true;
  }
  return false;
}

std::size_t non_white_count(std::string_view text) { return tessomar_common::card_text::written_chars(text); }

Clauses clauses(std::string_view sentence) {
  Clauses out;
  // True once the current piece holds something besides white space, so neighbouring separators
  // add no empty clause. The last piece has no separator after it and is counted after the loop.
  bool filled = false;
  for (std::size_t pos = 0; pos < sentence.size();) {
    const char32_t c = utf8::next(sentence, pos);
    if (is_clause_separator(c)) {
      out.complex = true;
      if (filled) ++out.count;
      filled = false;
    } else if (!utf8::is_white_space(c)) {
      filled = true;
    }
  }
  if (filled) ++out.count;
  return out;
}

Segmentation Segmentation::make(std::string_view body) {
  const tessomar_segment::Segmenter& segmenter = tessomar_segment::segmenter();
  return make(body, [&segmenter](std::string_view sentence) { return segmenter.tag(sentence); });
}

Segmentation Segmentation::make(std::string_view body, const Tagger& tag) {
  Segmentation s;
  s.paragraphs_ = cut_paragraphs(body);
  for (std::string_view paragraph : s.paragraphs_) {
    cut_sentences(paragraph, s.sentences_);
    // Records where each paragraph's sentences end, which is also where the next one's begin. With
    // a leading 0, paragraphs of 2, 0 and 2 sentences give 0, 2, 2, 4.
    s.paragraph_starts_.push_back(s.sentences_.size());
  }
  std::unordered_set<std::string_view> distinct;
  for (std::string_view sentence : s.sentences_) {
    for (const Word& w : tag(sentence)) {
      // Punctuation and white space from the tagger are dropped here, so every word count leaves
      // them out.
      if (!is_word_text(w.text)) continue;
      s.words_.push_back(w);
      distinct.insert(w.text);
    }
    s.sentence_starts_.push_back(s.words_.size());
  }
  s.distinct_words_ = distinct.size();
  return s;
}

// The index must be below the number of paragraphs, since the entry after it is read as the end.
// Equal entries give an empty span.
std::span<const std::string_view> Segmentation::sentences_of(std::size_t paragraph) const {
  return std::span<const std::string_view>(sentences_).subspan(
      paragraph_starts_[paragraph], paragraph_starts_[paragraph + 1] - paragraph_starts_[paragraph]);
}

std::span<const Word> Segmentation::words_of(std::size_t sentence) const {
  return std::span<const Word>(words_).subspan(sentence_starts_[sentence],
                                               sentence_starts_[sentence + 1] - sentence_starts_[sentence]);
}

}  // namespace tessomar_stats::text
