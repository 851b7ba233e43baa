/*
 * Turns a segmented card body into word counts and two difficulty indexes. One pass over the kept
 * words tallies length, tag and level per occurrence, and a second asks the lexicon about each
 * distinct word. A third walks the body's own characters, so an ideograph counts there whether or
 * not a kept word covers it.
 */
#include <unordered_set>

#include "common/utf8.h"
#include "stats/pinyin.h"
#include "stats/rounding.h"
#include "stats/stats.h"

namespace tessomar_stats::word {
namespace {

namespace utf8 = tessomar_common::utf8;

// A character's level when the lexicon does not list it: harder than any listed one.
constexpr double kUnlistedChar = 6;
// A word's level when the lexicon does not list it: between levels 2 and 4.
constexpr double kUnlistedWord = 3.5;

// A tag can raise two counters: its first letter picks the word class, then the full tag a finer
// kind. So "ns" is a noun and a place name, and "t" a noun and a time word.
void count_tag(std::string_view tag, WordFigures& f) {
  if (tag.empty()) return;
  switch (tag.front()) {
    case 'n': ++f.nouns; break;
    case 'v': ++f.verbs; break;
    case 'a': ++f.adjectives; break;
    case 'r': ++f.pronouns; break;
    case 'd': ++f.adverbs; break;
    case 'p': ++f.prepositions; break;
    case 'c': ++f.conjunctions; break;
    default:
      // Compared whole, so a longer tag that merely begins with f, s or t gets no class.
      if (tag == "f" || tag == "s" || tag == "t") ++f.nouns;
      break;
  }
  if (tag == "nr" || tag == "nrt" || tag == "nrfg") ++f.person_names;
  if (tag == "ns") ++f.place_names;
  if (tag == "nt") ++f.organisations;
  if (tag == "t") ++f.time_words;
}

void count_length(std::size_t chars, WordFigures& f) {
  switch (chars) {
    case 1: ++f.one_char; break;
    case 2: ++f.two_chars; break;
    case 3: ++f.three_chars; break;
    case 4: ++f.four_chars; break;
    default: ++f.more_chars; break;
  }
}

// Articulation classes by the pinyin initial; zh, ch and sh are dental before z, c and s are.
void count_sound(std::string_view syllable, WordFigures& f) {
  if (syllable.starts_with("zh") || syllable.starts_with("ch") || syllable.starts_with("sh")) {
    ++f.dental;
    return;
  }
  // A syllable that begins with a vowel belongs to no class. The syllable must not be empty, since
  // front() needs a character.
  switch (syllable.front()) {
    case 'b': case 'p': case 'm': case 'f': case 'w': ++f.labial; break;
    case 'd': case 't': case 'n': case 'l': ++f.lingual; break;
    case 'j': case 'q': case 'x': case 'y': ++f.velar; break;
    case 'z': case 'c': case 's': case 'r': ++f.dental; break;
    case 'g': case 'k': case 'h': ++f.guttural; break;
    default: break;
  }
}

}  // namespace

WordFigures compute(std::string_view body, const text::Segmentation& segmentation, const Lexicon& lexicon) {
  WordFigures f;
  std::unordered_set<std::string_view> distinct;
  double word_levels = 0;
  for (const text::Word& w : segmentation.words()) {
    count_length(utf8::count_chars(w.text), f);
    count_tag(w.tag, f);
    distinct.insert(w.text);
    const auto level = lexicon.word_level(w.text);
    word_levels += level ? *level : kUnlistedWord;
  }
  f.distinct = distinct.size();
  // Looping over the set keeps repeats of a word from raising these four counts again.
  for (std::string_view w : distinct) {
    f.common += lexicon.is_common(w);
    f.rare += lexicon.is_rare(w);
    f.idioms += lexicon.is_idiom(w);
    f.fresh += lexicon.is_fresh(w);
  }
  if (!segmentation.words().empty()) {
    // Level 4 maps to 100: a word of level 2 and an unlisted one average 2.75, giving 68.75 before
    // index_of.
    f.word_difficulty = index_of(word_levels / static_cast<double>(segmentation.words().size()) * 0.25 * 100);
  }

  double ideographs = 0, char_levels = 0;
  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t at = pos;
    const char32_t c = utf8::next(body, pos);
    if (!text::is_cjk(c)) continue;
    ++ideographs;
    // next() has moved pos past the character, so the range from at to pos is exactly its bytes.
    const auto level = lexicon.char_level(body.substr(at, pos - at));
    char_levels += level ? *level : kUnlistedChar;
    if (const auto syllable = pinyin(c)) count_sound(*syllable, f);
  }
  // An average of 6 maps to 100: levels 3 and 6 average 4.5, giving 75. Without ideographs the
  // division is skipped and the field keeps its initial value.
  if (ideographs > 0) f.char_difficulty = index_of(char_levels / ideographs / 6 * 100);
  return f;
}

}  // namespace tessomar_stats::word
