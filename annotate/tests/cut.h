/*
 * Joins the given words into one text and builds tokens over it, with byte offsets for the views
 * and character offsets for the positions.
 */
#pragma once
// A text cut into the words a test gives, standing in for the segmenter's cutting.

#include <string>
#include <string_view>
#include <vector>

#include "annotate/matching.h"
#include "common/utf8.h"

namespace tsm_annotate_test {

class Cut {
 public:
  explicit Cut(const std::vector<std::string>& words) {
    // The text must be complete before any view is taken, since appending may move its buffer.
    for (const std::string& w : words) text_ += w;
    std::size_t byte = 0, chars = 0;
    for (const std::string& w : words) {
      std::size_t n = tessomar_common::utf8::count_chars(w);
      tokens_.push_back({std::string_view(text_).substr(byte, w.size()), chars, chars + n});
      byte += w.size();
      chars += n;
    }
  }
  // A copied token list would still view the first object's text.
  Cut(const Cut&) = delete;
  Cut& operator=(const Cut&) = delete;

  const std::string& text() const { return text_; }
  const std::vector<tessomar_annotate::meta::Token>& tokens() const { return tokens_; }

 private:
  std::string text_;
  std::vector<tessomar_annotate::meta::Token> tokens_;
};

}  // namespace tsm_annotate_test
