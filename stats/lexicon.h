#pragma once
// The vocabulary lexicon the statistics judge words against: difficulty levels of characters and
// words (1, 2 or 4; higher is harder) and the lists of common words, rare words, idioms and fresh
// four-character words.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessomar_stats {

class Lexicon {
 public:
  // Builds a lexicon from the six lists, one entry per line (LF, or CR LF). The level lists hold
  // "key TAB level": the key exactly as written, the level trimmed, an optional + and digits up to
  // 255; other lines are skipped and a later key replaces an earlier one. The word lists hold one
  // word per line, trimmed; empty lines are skipped. The keys are views into the texts, which must
  // outlive the lexicon.
  Lexicon(std::string_view char_levels, std::string_view word_levels, std::string_view common_words,
          std::string_view rare_words, std::string_view idioms, std::string_view fresh_words);

  // The lexicon of the lists built into the application. The first call builds it (others wait);
  // it is never changed or freed and may be read from any thread.
  static const Lexicon& shared();
  // Whether the shared lexicon is built, so `shared()` would not wait. Never blocks.
  static bool shared_ready();

  // A character's level (the character as its UTF-8 text), or nothing when it is not listed.
  std::optional<std::uint8_t> char_level(std::string_view character) const;
  std::optional<std::uint8_t> word_level(std::string_view word) const;
  bool is_common(std::string_view word) const { return common_.contains(word); }
  bool is_rare(std::string_view word) const { return rare_.contains(word); }
  bool is_idiom(std::string_view word) const { return idioms_.contains(word); }
  bool is_fresh(std::string_view word) const { return fresh_.contains(word); }

  // A word list held sorted, so one with a hundred thousand words is ready without hashing or
  // allocating per word; the built-in lists come sorted and are only checked.
  class WordSet {
   public:
    explicit WordSet(std::string_view text);
    bool contains(std::string_view word) const;

   private:
    std::vector<std::string_view> words_;
  };

 private:
  std::unordered_map<std::string_view, std::uint8_t> char_levels_;
  std::unordered_map<std::string_view, std::uint8_t> word_levels_;
  WordSet common_;
  WordSet rare_;
  WordSet idioms_;
  WordSet fresh_;
};

}  // namespace tessomar_stats
