/*
 * Turns line-based lists into lookup tables whose keys are views into the list text, so no word is
 * copied. Levels go into hash maps, while plain word lists become sorted vectors searched by
 * halving. The shared instance is built from data linked into the program, and a flag raised after
 * the build lets other threads ask whether it is there without starting it.
 */
#include "stats/lexicon.h"

#include <algorithm>
#include <atomic>

#include "common/utf8.h"

extern "C" const unsigned char tsm_blob_char_levels[], tsm_blob_char_levels_end[];
extern "C" const unsigned char tsm_blob_word_levels[], tsm_blob_word_levels_end[];
extern "C" const unsigned char tsm_blob_common_words[], tsm_blob_common_words_end[];
extern "C" const unsigned char tsm_blob_rare_words[], tsm_blob_rare_words_end[];
extern "C" const unsigned char tsm_blob_idioms[], tsm_blob_idioms_end[];
extern "C" const unsigned char tsm_blob_fresh_words[], tsm_blob_fresh_words_end[];

namespace tessomar_stats {
namespace {

namespace utf8 = tessomar_common::utf8;

// The length comes from the two symbols, so the data needs no terminating zero.
std::string_view blob(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

// An unsigned 8-bit decimal: an optional +, then digits only, at most 255.
std::optional<std::uint8_t> read_level(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(ch - '0');
    // Checking after each digit keeps a long number from overflowing: 256 is refused when 25 * 10
    // + 6 is reached, and +4 reads as 4.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

void read_levels(std::string_view text, std::unordered_map<std::string_view, std::uint8_t>& out) {
  for (std::string_view line : utf8::lines(text)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    // Only the first tab splits the line. A further tab inside the level makes read_level refuse
    // it, and the line adds nothing.
    if (auto level = read_level(utf8::trim(line.substr(tab + 1)))) out[line.substr(0, tab)] = *level;
  }
}

// Tells whether the shared lexicon is built; it guards no data itself, since the static in
// shared() does its own locking.
std::atomic<bool> g_ready{false};

}  // namespace

Lexicon::Lexicon(std::string_view char_levels, std::string_view word_levels, std::string_view common_words,
                 std::string_view rare_words, std::string_view idioms, std::string_view fresh_words)
    : common_(common_words), rare_(rare_words), idioms_(idioms), fresh_(fresh_words) {
  read_levels(char_levels, char_levels_);
  read_levels(word_levels, word_levels_);
}

Lexicon::WordSet::WordSet(std::string_view text) {
  words_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (std::string_view line : utf8::lines(text)) {
    line = utf8::trim(line);
    if (!line.empty()) words_.push_back(line);
  }
  // The order is by bytes, the same that binary_search uses in contains; a list in another order
  // would make lookups miss words. Duplicates stay and do not change the answer. As empty lines
  // are dropped, the empty word is not found.
  if (!std::is_sorted(words_.begin(), words_.end())) std::sort(words_.begin(), words_.end());
}

bool Lexicon::WordSet::contains(std::string_view word) const {
  return std::binary_search(words_.begin(), words_.end(), word);
}

const Lexicon& Lexicon::shared() {
  static const Lexicon lexicon(blob(tsm_blob_char_levels, tsm_blob_char_levels_end),
                               blob(tsm_blob_word_levels, tsm_blob_word_levels_end),
                               blob(tsm_blob_common_words, tsm_blob_common_words_end),
                               blob(tsm_blob_rare_words, tsm_blob_rare_words_end),
                               blob(tsm_blob_idioms, tsm_blob_idioms_end),
                               blob(tsm_blob_fresh_words, tsm_blob_fresh_words_end));
  // Stored only once the constructor has returned, so a thread that reads true in shared_ready
  // also sees the finished lexicon. Later calls store the same value again.
  g_ready.store(true, std::memory_order_release);
  return lexicon;
}

bool Lexicon::shared_ready() { return g_ready.load(std::memory_order_acquire); }

std::optional<std::uint8_t> Lexicon::char_level(std::string_view character) const {
  auto it = char_levels_.find(character);
  if (it == char_levels_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint8_t> Lexicon::word_level(std::string_view word) const {
  auto it = word_levels_.find(word);
  if (it == word_levels_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tessomar_stats
