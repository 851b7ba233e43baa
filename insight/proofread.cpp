#include "insight/proofread.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "insight/usage.h"
#include "stats/text.h"

namespace tessomar_insight::proofread {

namespace utf8 = tessomar_common::utf8;
using tessomar_stats::text::is_cjk;

namespace {

// ---- Characters ---------------------------------------------------------------------------------

bool ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Punctuation that has a half-width and a full-width form: (half, full).
constexpr std::array<std::pair<char32_t, char32_t>, 7> kWidthPairs{{
    {U',', U'\uFF0C'}, {U';', U'\uFF1B'}, {U':', U'\uFF1A'}, {U'?', U'\uFF1F'},
    {U'!', U'\uFF01'}, {U'(', U'\uFF08'}, {U')', U'\uFF09'},
}};

// The pair a mark belongs to and whether it is the full-width form.
std::optional<std::pair<std::size_t, bool>> width_pair(char32_t c) {
  for (std::size_t i = 0; i < kWidthPairs.size(); ++i) {
    if (kWidthPairs[i].first == c) return std::pair{i, false};
    if (kWidthPairs[i].second == c) return std::pair{i, true};
  }
  return std::nullopt;
}

// Punctuation of the full-width kind: CJK symbols and punctuation, and the full-width forms.
bool full_width_mark(char32_t c) {
  return (c >= 0x3001 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
         (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

bool ends_sentence(char32_t c) {
  return c == U'\u3002' || c == U'\uFF01' || c == U'\uFF1F' || c == U'!' || c == U'?' || c == U'\u2026' || c == U'\n';
}

// The half-width marks a Chinese sentence never takes, even where it has no full-width mark.
constexpr std::u32string_view kChineseOnlyFull = U",;:?!";
// Punctuation marks that are never doubled (unlike ！！ or ……).
constexpr std::u32string_view kSingleMarks = U"\uFF0C\u3002\u3001\uFF1B\uFF1A,;";
// English words whose doubling is grammatical ("had had", "that that").
constexpr std::array<std::string_view, 2> kDoublableWords{"had", "that"};

// Opening marks and their closing marks.
constexpr std::array<std::pair<char32_t, char32_t>, 11> kBrackets{{
    {U'\u201C', U'\u201D'}, {U'\u2018', U'\u2019'}, {U'\u300C', U'\u300D'}, {U'\u300E', U'\u300F'},
    {U'\uFF08', U'\uFF09'}, {U'(', U')'}, {U'\u300A', U'\u300B'}, {U'\u3010', U'\u3011'},
    {U'\u3008', U'\u3009'}, {U'[', U']'}, {U'{', U'}'},
}};

std::optional<char32_t> closer_of(char32_t c) {
  for (const auto& [open, close] : kBrackets) {
    if (open == c) return close;
  }
  return std::nullopt;
}
bool is_closer(char32_t c) {
  return std::any_of(kBrackets.begin(), kBrackets.end(), [c](const auto& b) { return b.second == c; });
}
char32_t opener_of(char32_t close) {
  for (const auto& [open, cl] : kBrackets) {
    if (cl == close) return open;
  }
  return close;
}

// Whether `close` closes `open`; round brackets of either width close each other (their width is
// the mixed-punctuation rule's business).
bool closes(char32_t open, char32_t close) {
  const auto round_open = [](char32_t c) { return c == U'(' || c == U'\uFF08'; };
  const auto round_close = [](char32_t c) { return c == U')' || c == U'\uFF09'; };
  return closer_of(open) == close || (round_open(open) && round_close(close));
}

// ---- Building findings --------------------------------------------------------------------------

class Finder {
 public:
  explicit Finder(std::string_view body)
      : text_(utf8::to_u32(body)), verbatim_(text_.size(), false), partner_(text_.size(), kNoPartner) {
    mark_verbatim();
  }

  std::vector<Finding> run() {
    // A stray mark is removed rather than given the other width: the bracket rule goes first, and
    // of two findings on the very same range the first one stays.
    brackets();
    sentences();
    words();
    spacing();
    for (tessomar_insight::usage::Slip& slip : tessomar_insight::usage::word_slips(text_)) {
      if (!verbatim(slip.start, slip.end)) add(slip.start, slip.end, std::move(slip.advice), std::move(slip.why));
    }
    keep_pairs_alike();
    std::stable_sort(out_.begin(), out_.end(), [](const Finding& a, const Finding& b) {
      return std::pair{a.start, a.end} < std::pair{b.start, b.end};
    });
    return std::move(out_);
  }

 private:
  std::string slice(std::size_t from, std::size_t to) const { return utf8::from_u32(text_.substr(from, to - from)); }

  void add(std::size_t start, std::size_t end, std::string advice, Reason why) {
    out_.push_back(Finding{start, end, slice(start, end), std::move(advice), {std::move(why)}});
  }

  // A half-width mark between Latin letters or digits (skipping spaces) belongs to Latin text:
  // "1,000", "12:30", "Hello, world".
  bool in_latin(std::size_t i) const {
    std::size_t before = i;
    while (before > 0 && text_[before - 1] == U' ') --before;
    std::size_t after = i + 1;
    while (after < text_.size() && text_[after] == U' ') ++after;
    return before > 0 && after < text_.size() && ascii_alnum(text_[before - 1]) && ascii_alnum(text_[after]);
  }

  // Text that is quoted as it stands, not written in Chinese: code (fenced blocks and `spans`),
  // formulas ($…$, $$…$$) and web addresses.
  void mark_verbatim() {
    const std::size_t n = text_.size();
    const auto mark = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to && i < n; ++i) verbatim_[i] = true;
    };
    // Display formulas may run over several lines.
    for (std::size_t open = text_.find(U"$$"); open != std::u32string::npos;) {
      const std::size_t close = text_.find(U"$$", open + 2);
      if (close == std::u32string::npos) break;
      mark(open, close + 2);
      open = text_.find(U"$$", close + 2);
    }
    bool fenced = false;
    for (std::size_t line = 0; line < n;) {
      std::size_t end = text_.find(U'\n', line);
      if (end == std::u32string::npos) end = n;
      std::size_t first = line;
      while (first < end && (text_[first] == U' ' || text_[first] == U'\t')) ++first;
      const std::u32string_view head = std::u32string_view(text_).substr(first, 3);
      if (head == U"```" || head == U"~~~") {
        fenced = !fenced;
        mark(line, end);
      } else if (fenced) {
        mark(line, end);
      } else {
        // Code spans and inline formulas close on their own line.
        for (std::size_t i = line; i < end; ++i) {
          if ((text_[i] != U'`' && text_[i] != U'$') || verbatim_[i]) continue;
          const std::size_t close = text_.find(text_[i], i + 1);
          if (close == std::u32string::npos || close >= end) continue;
          mark(i, close + 1);
          i = close;
        }
        mark_latin_brackets(line, end);
      }
      line = end + 1;
    }
    const auto url_char = [](char32_t c) { return c > U' ' && c < 0x7F && c != U'<' && c != U'>' && c != U'"'; };
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t start = i;
      if (std::u32string_view(text_).substr(i, 3) == U"://") {
        while (start > 0 && (ascii_alnum(text_[start - 1]) || text_[start - 1] == U'+' || text_[start - 1] == U'.' ||
                             text_[start - 1] == U'-'))
          --start;
        if (start == i) continue;
      } else if (std::u32string_view(text_).substr(i, 4) != U"www." || (i > 0 && url_char(text_[i - 1]))) {
        continue;
      }
      std::size_t stop = i;
      while (stop < n && url_char(text_[stop])) ++stop;
      // Marks at its end close the sentence around the address.
      while (stop > i && std::u32string_view(U".,;:!?)'").find(text_[stop - 1]) != std::u32string_view::npos) --stop;
      mark(start, stop);
      i = stop;
    }
  }

  // A pair of half-width brackets holding only Latin text, digits and symbols is itself Latin
  // text, whatever stands around it: a formula "f(x, y)", a call "print("hello, world")", a
  // point "(3, 4)". Neither bracket nor anything inside takes Chinese punctuation.
  void mark_latin_brackets(std::size_t line, std::size_t end) {
    std::vector<std::size_t> open;
    for (std::size_t i = line; i < end; ++i) {
      const char32_t c = text_[i];
      if (c == U'(' || c == U'[') {
        open.push_back(i);
      } else if (c == U')' || c == U']') {
        if (open.empty() || text_[open.back()] != (c == U')' ? U'(' : U'[')) {
          open.clear();
          continue;
        }
        const std::size_t from = open.back();
        open.pop_back();
        const bool latin = i > from + 1 && std::all_of(text_.begin() + from + 1, text_.begin() + i, [](char32_t x) {
          return x >= U' ' && x < 0x7F;
        });
        if (latin) {
          for (std::size_t k = from; k <= i; ++k) verbatim_[k] = true;
        }
      } else if (c >= 0x80 && !verbatim_[i]) {
        // Chinese text inside: the brackets around it are Chinese text's too.
        open.clear();
      }
    }
  }

  bool verbatim(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to && i < verbatim_.size(); ++i) {
      if (verbatim_[i]) return true;
    }
    return from == to && from < verbatim_.size() && verbatim_[from];
  }

  // A mark right after a run of at least two English words belongs to the English: "他说 Thank you!".
  bool after_english(std::size_t i) const {
    if (i == 0 || !ascii_letter(text_[i - 1])) return false;
    // A mark right between an English name and Chinese text is the Chinese sentence's ("Mary
    // Johnson，欢迎"); a space after it sets the English apart ("说 Good morning! 就是").
    if (i + 1 < text_.size() && is_cjk(text_[i + 1])) return false;
    // English quoted as it was said: “Help!”
    if (i + 1 < text_.size() && std::u32string_view(U"\u201d\u2019\u300d\u300f\"'").find(text_[i + 1]) != std::u32string_view::npos)
      return true;
    std::size_t words = 0;
    std::size_t j = i;
    while (j > 0 && (ascii_letter(text_[j - 1]) || text_[j - 1] == U' ' || text_[j - 1] == U'\'' || text_[j - 1] == U'-')) {
      if (ascii_letter(text_[j - 1]) && (j == 1 || !ascii_letter(text_[j - 2]))) ++words;
      --j;
    }
    return words >= 2;
  }

  // Whether a half-width mark stands for itself where it is: between Latin letters or digits, in
  // code, a formula or an address, or closing English words.
  bool latin_mark(std::size_t i) const { return in_latin(i) || verbatim_[i] || after_english(i); }

  // Whether the half-width full stop at `i` ends a Chinese sentence: Chinese text before it (or a
  // closing mark after Chinese text), and no Latin text, number or other stop right after it
  // (1.5, report.txt, 等等...).
  bool chinese_stop(std::size_t i) const {
    if (verbatim_[i]) return false;
    std::size_t before = i;
    while (before > 0 && is_closer(text_[before - 1])) --before;
    if (before == 0 || !is_cjk(text_[before - 1])) return false;
    if (i > 0 && text_[i - 1] == U'.') return false;
    return i + 1 == text_.size() || (!ascii_alnum(text_[i + 1]) && text_[i + 1] != U'.' && text_[i + 1] != U'_');
  }

  // Per sentence: mixed widths of the same punctuation, and doubled marks.
  void sentences() {
    std::size_t from = 0;
    while (from < text_.size()) {
      std::size_t to = from;
      while (to < text_.size() && !ends_sentence(text_[to])) ++to;
      if (to < text_.size()) ++to;  // the end mark belongs to its sentence
      sentence(from, to);
      from = to;
    }
  }

  void sentence(std::size_t from, std::size_t to) {
    std::size_t half = 0, full = 0, chinese = 0, english = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (is_cjk(text_[i])) ++chinese;
      // Single letters are a formula's names ("设 x = (a + b) / 2"), not English words.
      if (ascii_letter(text_[i]) && (i == 0 || !ascii_letter(text_[i - 1])) && i + 1 < to && ascii_letter(text_[i + 1]))
        ++english;
      if (full_width_mark(text_[i])) {
        ++full;
      } else if (auto pair = width_pair(text_[i]); pair && !latin_mark(i)) {
        ++half;
      }
    }
    // Chinese sentences take full-width marks, others half-width ones; a sentence is Chinese when
    // it has more Chinese characters than English words. A sentence of English words alone takes
    // no full-width mark at all.
    const bool want_full = chinese > english;
    const bool mixed = full > 0 && half > 0;
    const bool english_only = chinese == 0 && english >= 2;
    const auto preferred = [&](char32_t c) {
      auto pair = width_pair(c);
      if (!pair) return c;
      return want_full ? kWidthPairs[pair->first].second : kWidthPairs[pair->first].first;
    };
    const auto same_mark = [&](char32_t a, char32_t b) {
      auto pa = width_pair(a), pb = width_pair(b);
      return a == b || (pa && pb && pa->first == pb->first);
    };
    for (std::size_t i = from; i < to;) {
      const char32_t c = text_[i];
      if (kSingleMarks.find(c) != std::u32string_view::npos) {
        std::size_t run = i + 1;
        while (run < to && same_mark(text_[run], c)) ++run;
        if (run - i >= 2) {
          const bool half_mark = c == U',' || c == U';';
          const bool convert = mixed || (want_full && half_mark && !latin_mark(i));
          const std::string one = utf8::encode(convert ? preferred(c) : c);
          add(i, run, one, {"mark_doubled", {{"mark", one}}});
          i = run;
          continue;
        }
      }
      if (c == U'.' && want_full && chinese_stop(i)) {
        add(i, i + 1, "\u3002", {"width_chinese", {{"from", "."}, {"to", "\u3002"}}});
        ++i;
        continue;
      }
      if (auto pair = width_pair(c); pair && pair->second != want_full) {
        // A full-width mark in a sentence of English words, or beside half-width ones; a
        // half-width mark in a Chinese sentence always, where it is not quoted Latin text.
        const bool chinese_only = kChineseOnlyFull.find(c) != std::u32string_view::npos;
        const bool fix = pair->second ? mixed || english_only : !latin_mark(i) && (mixed || chinese_only);
        if (fix) {
          const std::string to_mark = utf8::encode(preferred(c));
          add(i, i + 1, to_mark, {mixed ? "width_mixed" : "width_chinese", {{"from", slice(i, i + 1)}, {"to", to_mark}}});
        }
      }
      ++i;
    }
  }

  // Doubled English words: "the the".
  void words() {
    std::size_t i = 0;
    // The previous word, when only spaces follow it; an empty range when there is none (a word is
    // never empty).
    std::size_t last_start = 0, last_end = 0;
    while (i < text_.size()) {
      if (!ascii_letter(text_[i])) {
        if (text_[i] != U' ') last_end = last_start;
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < text_.size() && ascii_letter(text_[end])) ++end;
      const std::string word = utf8::to_lower(slice(i, end));
      if (last_end > last_start && utf8::to_lower(slice(last_start, last_end)) == word &&
          std::find(kDoublableWords.begin(), kDoublableWords.end(), word) == kDoublableWords.end()) {
        add(last_start, end, slice(last_start, last_end), {"word_doubled", {{"word", slice(i, end)}}});
        last_end = last_start;
      } else {
        last_start = i;
        last_end = end;
      }
      i = end;
    }
  }

  // Spaces between Chinese characters and Latin letters or digits: the card's majority decides.
  void spacing() {
    struct Gap {
      std::size_t start, end;  // the spaces; empty where there is none
    };
    std::vector<Gap> spaced, tight;
    for (std::size_t i = 0; i + 1 < text_.size(); ++i) {
      const char32_t a = text_[i];
      if (!is_cjk(a) && !ascii_alnum(a)) continue;
      std::size_t j = i + 1;
      while (j < text_.size() && text_[j] == U' ') ++j;
      if (j == text_.size()) break;
      const char32_t b = text_[j];
      if ((is_cjk(a) && ascii_alnum(b)) || (ascii_alnum(a) && is_cjk(b))) (j > i + 1 ? spaced : tight).push_back({i + 1, j});
      i = j - 1;
    }
    if (spaced.empty() || tight.empty()) return;
    if (spaced.size() > tight.size()) {
      for (const Gap& g : tight) add(g.start, g.end, " ", {"space_add", {}});
    } else {
      for (const Gap& g : spaced) add(g.start, g.end, "", {"space_drop", {}});
    }
  }

  // Quotation marks and brackets, matched within each paragraph.
  void brackets() {
    std::size_t from = 0;
    while (from < text_.size()) {
      std::size_t to = from;
      while (to < text_.size() && text_[to] != U'\n') ++to;
      paragraph(from, to);
      from = to + 1;
    }
  }

  void paragraph(std::size_t from, std::size_t to) {
    std::vector<std::size_t> open;  // positions of the marks still open
    const auto close_above = [&](std::size_t keep, std::size_t at) {
      std::string closers;
      while (open.size() > keep) {
        closers += utf8::encode(*closer_of(text_[open.back()]));
        open.pop_back();
      }
      if (!closers.empty()) add(at, at, closers, {"mark_unclosed", {{"marks", opener_text(closers)}}});
    };
    for (std::size_t i = from; i < to; ++i) {
      const char32_t c = text_[i];
      if (closer_of(c)) {
        open.push_back(i);
        continue;
      }
      if (!is_closer(c)) continue;
      std::size_t match = open.size();
      while (match > 0 && !closes(text_[open[match - 1]], c)) --match;
      if (match > 0) {
        close_above(match, i);
        if (width_pair(c)) {
          partner_[i] = open.back();
          partner_[open.back()] = i;
        }
        open.pop_back();
        continue;
      }
      // A right single quotation mark after a letter is an apostrophe: "don’t", "students’".
      if (c == U'\u2019' && i > from && utf8::is_alphabetic(text_[i - 1]) && !is_cjk(text_[i - 1])) continue;
      add(i, i + 1, "", {"mark_stray", {{"mark", slice(i, i + 1)}, {"opener", utf8::encode(opener_of(c))}}});
    }
    std::size_t end = to;
    while (end > from && utf8::is_white_space(text_[end - 1])) --end;
    close_above(0, end);
  }

  // The opening marks of a run of closing marks, in reading order.
  static std::string opener_text(const std::string& closers) {
    std::u32string opens;
    for (char32_t c : utf8::to_u32(closers)) opens.insert(opens.begin(), opener_of(c));
    return utf8::from_u32(opens);
  }

  // Drops a change of width to one round bracket that would leave its partner of the other width:
  // a pair changes as a whole or not at all.
  void keep_pairs_alike() {
    std::vector<std::optional<char32_t>> becomes(text_.size());
    for (const Finding& f : out_) {
      if (f.end == f.start + 1 && partner_[f.start] != kNoPartner && !f.advice.empty())
        becomes[f.start] = utf8::to_u32(f.advice).front();
    }
    const auto full = [](char32_t c) { return c == U'\uFF08' || c == U'\uFF09'; };
    std::erase_if(out_, [&](const Finding& f) {
      if (f.end != f.start + 1 || !becomes[f.start]) return false;
      const std::size_t other = partner_[f.start];
      return full(*becomes[f.start]) != full(becomes[other].value_or(text_[other]));
    });
  }

  static constexpr std::size_t kNoPartner = static_cast<std::size_t>(-1);

  std::u32string text_;
  std::vector<bool> verbatim_;
  // For a round bracket of either width, the place of the bracket it pairs with.
  std::vector<std::size_t> partner_;
  std::vector<Finding> out_;
};

// Every occurrence of `what` in `text`, as code-point ranges.
std::vector<std::pair<std::size_t, std::size_t>> occurrences(const std::u32string& text, const std::u32string& what) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (what.empty()) return out;
  for (std::size_t at = text.find(what); at != std::u32string::npos; at = text.find(what, at + 1))
    out.emplace_back(at, at + what.size());
  return out;
}

}  // namespace

std::vector<Finding> builtin_findings(std::string_view body) { return Finder(body).run(); }

std::vector<Finding> without_overlaps(std::vector<Finding> findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.start != b.start) return a.start < b.start;
    const bool a_insert = a.start == a.end, b_insert = b.start == b.end;
    if (a_insert != b_insert) return a_insert;
    return a.end > b.end;
  });
  std::vector<Finding> kept;
  for (Finding& f : findings) {
    if (!kept.empty()) {
      Finding& last = kept.back();
      // An insertion conflicts with a replacement only strictly inside it; two findings at the very
      // same place (two insertions) conflict as well.
      const bool conflict = f.start < last.end || (f.start == last.start && f.end == last.end);
      if (conflict) {
        for (Reason& r : f.why) {
          if (std::find(last.why.begin(), last.why.end(), r) == last.why.end()) last.why.push_back(std::move(r));
        }
        continue;
      }
    }
    kept.push_back(std::move(f));
  }
  return kept;
}

Checked apply_rules(std::string_view body, std::vector<Finding> findings, const std::vector<AuthorRule>& rules) {
  const std::u32string text = utf8::to_u32(body);
  struct Prepared {
    const AuthorRule* rule;
    std::vector<std::pair<std::size_t, std::size_t>> at;
  };
  std::vector<Prepared> prepared;
  for (const AuthorRule& r : rules) prepared.push_back({&r, occurrences(text, utf8::to_u32(r.when))});

  Checked out;
  for (Finding& f : findings) {
    const AuthorRule* held = nullptr;
    for (const Prepared& p : prepared) {
      for (const auto& [a, b] : p.at) {
        if (!p.rule->never) {
          const bool touches = f.start == f.end ? (a < f.start && f.start < b) : (f.start < b && a < f.end);
          if (touches) held = p.rule;
        } else if (a <= f.start && f.end <= b) {
          const std::string changed = utf8::from_u32(text.substr(a, f.start - a)) + f.advice +
                                      utf8::from_u32(text.substr(f.end, b - f.end));
          if (changed == *p.rule->never) held = p.rule;
        }
        if (held) break;
      }
      if (held) break;
    }
    if (held) {
      out.held_back.push_back(HeldBack{f.original, f.advice, held->label, !held->never});
    } else {
      out.findings.push_back(std::move(f));
    }
  }
  return out;
}

Around around(std::u32string_view text, std::uint64_t start, std::uint64_t end, std::size_t chars) {
  const std::size_t from = std::min<std::uint64_t>(start, text.size());
  const std::size_t to = std::min<std::uint64_t>(std::max(start, end), text.size());
  std::size_t first = from;
  while (first > 0 && from - first < chars && text[first - 1] != U'\n') --first;
  std::size_t last = to;
  while (last < text.size() && last - to < chars && text[last] != U'\n') ++last;
  return {utf8::from_u32(text.substr(first, from - first)), utf8::from_u32(text.substr(to, last - to))};
}

Checked check(std::string_view body, const std::vector<AuthorRule>& rules) {
  Checked out = apply_rules(body, builtin_findings(body), rules);
  out.findings = without_overlaps(std::move(out.findings));
  return out;
}

}  // namespace tessomar_insight::proofread
