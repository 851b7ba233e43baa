#pragma once
// The Chinese word segmenter: cuts a text into words with a dictionary (the most probable route
// through the words it knows) and a hidden-Markov model for runs of characters it does not know,
// and tags each word with its part of speech. Its results equal those of the Python segmenter
// whose dictionary and models it carries (python3-jieba 0.42.1): `tag` equals `jieba.posseg.cut`,
// `tokenize` equals `jieba.tokenize` in its default mode, both with the hidden-Markov guessing on.
// The two differ on unknown words exactly as the originals do (杭研 is 杭/j 研/vn when tagged but
// one word when tokenized).
//
// Texts are UTF-8; a byte sequence that is not UTF-8 is taken as one character U+FFFD, so every
// result still covers the given bytes exactly.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_segment {

class Model;

// One word of a tagged text: a view into the text given to `tag`, and its part-of-speech tag (n,
// nr, v, eng, x, …), a view into the segmenter's own table that lives as long as the process.
struct TaggedWord {
  std::string_view text;
  std::string_view tag;
  bool operator==(const TaggedWord&) const = default;
};

// One word of a tokenized text: a view into the text, and its place [start, end) counted in
// characters (Unicode scalar values) from the start of the text.
struct Token {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Token&) const = default;
};

class Segmenter {
 public:
  explicit Segmenter(std::unique_ptr<const Model> model);
  ~Segmenter();
  Segmenter(const Segmenter&) = delete;
  Segmenter& operator=(const Segmenter&) = delete;

  // The words of the text from left to right with their tags; punctuation, spaces and line breaks
  // are words of their own (tag x). The words cover the text exactly.
  std::vector<TaggedWord> tag(std::string_view text) const;
  // The words of the text from left to right with their places; they cover the text exactly.
  std::vector<Token> tokenize(std::string_view text) const;
  // Whether the dictionary holds the text as a word, rather than the hidden-Markov model's
  // guessing making it one.
  bool knows(std::string_view word) const;

  // The most probable route through the dictionary words of a run of characters, as the cutting
  // takes it (a character that starts no word counts as a rare word of its own): its weight, the
  // sum of its words' log-frequency shares, and where each of its words ends, in order. With
  // `apart`, the best route in which the character at that place is a word by itself. A checker
  // compares the routes of a text as written and as changed to tell which the dictionary favours.
  struct Route {
    double weight = 0;
    std::vector<std::size_t> ends;
  };
  Route route(std::u32string_view text, std::size_t apart = std::u32string_view::npos) const;

 private:
  std::unique_ptr<const Model> model_;
};

// The process-wide segmenter. The first call builds it (decompressing its model, tens of
// milliseconds); calls from other threads meanwhile wait for that one build. It is never changed
// or freed, and may be used from any number of threads at once.
const Segmenter& segmenter();

// Whether the shared segmenter is built, so `segmenter()` would not wait. Never blocks.
bool segmenter_ready();

}  // namespace tessomar_segment
