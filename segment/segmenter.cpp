#include "segment/segmenter.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "common/utf8.h"
#include "segment/model.h"
#include "segment/viterbi.h"

namespace tessomar_segment {
namespace {

namespace utf8 = tessomar_common::utf8;

// The characters of a text and where each begins; `at` has one more entry, the text's size.
struct Chars {
  std::u32string c;
  std::vector<std::uint32_t> at;
};

Chars decode(std::string_view text) {
  Chars out;
  out.c.reserve(text.size() / 2);
  out.at.reserve(text.size() / 2 + 1);
  for (std::size_t pos = 0; pos < text.size();) {
    out.at.push_back(static_cast<std::uint32_t>(pos));
    out.c.push_back(utf8::next(text, pos));
  }
  out.at.push_back(static_cast<std::uint32_t>(text.size()));
  return out;
}

bool is_ideograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FD5; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char32_t c) { return is_digit(c) || is_letter(c); }

// The characters the dictionary route runs over; tagging leaves out % and -.
bool in_route(char32_t c, bool tagging) {
  if (is_ideograph(c) || is_alnum(c)) return true;
  switch (c) {
    case '+': case '#': case '&': case '.': case '_': return true;
    case '%': case '-': return !tagging;
    default: return false;
  }
}

struct Piece {
  std::uint32_t start;
  std::uint32_t end;
  std::uint8_t tag;
};

// Cuts one text, tagging or not; pieces are character ranges in order.
class Cutter {
 public:
  Cutter(const Model& model, const Chars& text, bool tagging, std::vector<Piece>& out)
      : m_(model), c_(text.c), tagging_(tagging), out_(out) {}

  void run() {
    const std::size_t n = c_.size();
    for (std::size_t i = 0; i < n;) {
      const bool route = in_route(c_[i], tagging_);
      std::size_t j = i + 1;
      while (j < n && in_route(c_[j], tagging_) == route) ++j;
      if (route) {
        dictionary_block(i, j);
      } else {
        other_block(i, j);
      }
      i = j;
    }
  }

 private:
  void emit(std::size_t start, std::size_t end, std::uint8_t tag) {
    out_.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), tag});
  }

  // Every character apart, a CR LF pair as one: spaces, line breaks, punctuation, symbols.
  void other_block(std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e;) {
      const std::size_t len = c_[i] == '\r' && i + 1 < e && c_[i + 1] == '\n' ? 2 : 1;
      emit(i, i + len, m_.tag_x());
      i += len;
    }
  }

  // The node of the dictionary word that is exactly these characters, or 0.
  std::uint32_t word_node(std::size_t b, std::size_t e) const {
    std::uint32_t node = 0;
    for (std::size_t i = b; i < e; ++i) {
      node = m_.child(node, c_[i]);
      if (node == 0) return 0;
    }
    return m_.is_word(node) ? node : 0;
  }

  std::uint8_t tag_of(std::size_t b, std::size_t e) const {
    const std::uint32_t node = word_node(b, e);
    return node != 0 ? m_.word_tag(node) : m_.tag_x();
  }

  // The most probable route through the dictionary words of the block, walked from its end; ties
  // go to the longer word. Runs of single characters between route words are then settled apart.
  void dictionary_block(std::size_t b, std::size_t e) {
    const std::size_t n = e - b;
    prob_.assign(n + 1, 0.0);
    next_.assign(n + 1, 0);
    node_.assign(n + 1, 0);
    for (std::size_t k = n; k-- > 0;) {
      bool found = false;
      double best = 0;
      std::uint32_t node = 0;
      for (std::size_t i = k; i < n; ++i) {
        node = m_.child(node, c_[b + i]);
        if (node == 0) break;
        if (!m_.is_word(node)) continue;
        const double p = m_.weight(node) + prob_[i + 1];
        if (!found || p >= best) {
          found = true;
          best = p;
          next_[k] = static_cast<std::uint32_t>(i);
          node_[k] = node;
        }
      }
      if (!found) {
        best = m_.lone_weight() + prob_[k + 1];
        next_[k] = static_cast<std::uint32_t>(k);
        node_[k] = 0;
      }
      prob_[k] = best;
    }
    std::size_t run_start = n;
    for (std::size_t x = 0; x < n;) {
      const std::size_t y = next_[x] + 1;
      if (y - x == 1) {
        if (run_start == n) run_start = x;
      } else {
        if (run_start != n) single_run(b + run_start, b + x);
        run_start = n;
        emit(b + x, b + y, m_.word_tag(node_[x]));
      }
      x = y;
    }
    if (run_start != n) single_run(b + run_start, b + n);
  }

  // A run of characters the route took one by one: one character stays a word; a run that is
  // itself a dictionary word stays in characters; any other goes to the hidden-Markov models.
  void single_run(std::size_t b, std::size_t e) {
    if (e - b == 1) {
      emit(b, e, tagging_ ? tag_of(b, e) : m_.tag_x());
    } else if (word_node(b, e) != 0) {
      for (std::size_t i = b; i < e; ++i) emit(i, i + 1, tagging_ ? tag_of(i, i + 1) : m_.tag_x());
    } else {
      unknown_run(b, e);
    }
  }

  void unknown_run(std::size_t b, std::size_t e) {
    for (std::size_t i = b; i < e;) {
      const bool han = is_ideograph(c_[i]);
      std::size_t j = i + 1;
      while (j < e && is_ideograph(c_[j]) == han) ++j;
      if (!han) {
        if (tagging_) {
          tagged_latin(i, j);
        } else {
          plain_latin(i, j);
        }
      } else if (tagging_) {
        tagged_ideographs(i, j);
      } else {
        plain_ideographs(i, j);
      }
      i = j;
    }
  }

  // Letters and digits with a decimal part and a percent sign as one word; what lies between
  // them as one word.
  void plain_latin(std::size_t b, std::size_t e) {
    for (std::size_t p = b; p < e;) {
      std::size_t q = p;
      while (q < e && !is_alnum(c_[q])) ++q;
      if (q > p) emit(p, q, m_.tag_x());
      if (q == e) break;
      std::size_t r = q;
      while (r < e && is_alnum(c_[r])) ++r;
      if (r + 1 < e && c_[r] == '.' && is_digit(c_[r + 1])) {
        r += 2;
        while (r < e && is_digit(c_[r])) ++r;
      }
      if (r < e && c_[r] == '%') ++r;
      emit(q, r, m_.tag_x());
      p = r;
    }
  }

  // Runs of digits and full stops are numerals (m); runs of letters and digits starting with a
  // letter are Latin words (eng); what lies between them is one word tagged x.
  void tagged_latin(std::size_t b, std::size_t e) {
    auto number = [&](char32_t c) { return c == '.' || is_digit(c); };
    for (std::size_t p = b; p < e;) {
      std::size_t q = p;
      while (q < e && !number(c_[q]) && !is_letter(c_[q])) ++q;
      if (q > p) emit(p, q, m_.tag_x());
      if (q == e) break;
      std::size_t r = q + 1;
      if (number(c_[q])) {
        while (r < e && number(c_[r])) ++r;
        emit(q, r, m_.tag_m());
      } else {
        while (r < e && is_alnum(c_[r])) ++r;
        emit(q, r, m_.tag_eng());
      }
      p = r;
    }
  }

  void plain_ideographs(std::size_t b, std::size_t e) {
    find_letters(m_, std::span<const char32_t>(c_).subspan(b, e - b), letters_);
    std::size_t begin = 0, next = 0;
    for (std::size_t i = 0; i < letters_.size(); ++i) {
      switch (letters_[i]) {
        case 'B': begin = i; break;
        case 'E': emit(b + begin, b + i + 1, m_.tag_x()); next = i + 1; break;
        case 'S': emit(b + i, b + i + 1, m_.tag_x()); next = i + 1; break;
        default: break;
      }
    }
    if (next < letters_.size()) emit(b + next, e, m_.tag_x());
  }

  void tagged_ideographs(std::size_t b, std::size_t e) {
    tag_states(m_, std::span<const char32_t>(c_).subspan(b, e - b), states_);
    std::size_t begin = 0, next = 0;
    for (std::size_t i = 0; i < states_.size(); ++i) {
      const std::uint8_t tag = m_.state_tag(states_[i]);
      switch (m_.state_letter(states_[i])) {
        case 'B': begin = i; break;
        case 'E': emit(b + begin, b + i + 1, tag); next = i + 1; break;
        case 'S': emit(b + i, b + i + 1, tag); next = i + 1; break;
        default: break;
      }
    }
    if (next < states_.size()) emit(b + next, e, m_.state_tag(states_[next]));
  }

  const Model& m_;
  const std::u32string& c_;
  const bool tagging_;
  std::vector<Piece>& out_;
  std::vector<double> prob_;
  std::vector<std::uint32_t> next_, node_;
  std::vector<char> letters_;
  std::vector<std::uint8_t> states_;
};

std::vector<Piece> cut(const Model& model, const Chars& chars, bool tagging) {
  std::vector<Piece> pieces;
  pieces.reserve(chars.c.size());
  Cutter(model, chars, tagging, pieces).run();
  return pieces;
}

std::atomic<bool> g_ready{false};

}  // namespace

Segmenter::Segmenter(std::unique_ptr<const Model> model) : model_(std::move(model)) {}
Segmenter::~Segmenter() = default;

std::vector<TaggedWord> Segmenter::tag(std::string_view text) const {
  const Chars chars = decode(text);
  const std::vector<Piece> pieces = cut(*model_, chars, true);
  std::vector<TaggedWord> out;
  out.reserve(pieces.size());
  for (const Piece& p : pieces) {
    out.push_back({text.substr(chars.at[p.start], chars.at[p.end] - chars.at[p.start]), model_->tag_name(p.tag)});
  }
  return out;
}

std::vector<Token> Segmenter::tokenize(std::string_view text) const {
  const Chars chars = decode(text);
  const std::vector<Piece> pieces = cut(*model_, chars, false);
  std::vector<Token> out;
  out.reserve(pieces.size());
  for (const Piece& p : pieces) {
    out.push_back({text.substr(chars.at[p.start], chars.at[p.end] - chars.at[p.start]), p.start, p.end});
  }
  return out;
}

bool Segmenter::knows(std::string_view word) const {
  std::uint32_t node = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    node = model_->child(node, utf8::next(word, pos));
    if (node == 0) return false;
  }
  return node != 0 && model_->is_word(node);
}

Segmenter::Route Segmenter::route(std::u32string_view text, std::size_t apart) const {
  const std::size_t n = text.size();
  std::vector<double> prob(n + 1, 0.0);
  std::vector<std::size_t> next(n + 1, 0);
  // Walked from the end as the cutting walks, ties going to the longer word.
  for (std::size_t k = n; k-- > 0;) {
    bool found = false;
    double best = 0;
    std::uint32_t node = 0;
    for (std::size_t i = k; i < n; ++i) {
      if (i > k && (i == apart || k == apart)) break;
      node = model_->child(node, text[i]);
      if (node == 0) break;
      if (!model_->is_word(node)) continue;
      const double p = model_->weight(node) + prob[i + 1];
      if (!found || p >= best) {
        found = true;
        best = p;
        next[k] = i + 1;
      }
    }
    if (!found) {
      best = model_->lone_weight() + prob[k + 1];
      next[k] = k + 1;
    }
    prob[k] = best;
  }
  Route out{prob[0], {}};
  for (std::size_t at = 0; at < n; at = next[at]) out.ends.push_back(next[at]);
  return out;
}

const Segmenter& segmenter() {
  static const Segmenter shared(Model::load());
  g_ready.store(true, std::memory_order_release);
  return shared;
}

bool segmenter_ready() { return g_ready.load(std::memory_order_acquire); }

}  // namespace tessomar_segment
