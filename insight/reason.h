#pragma once
// Why the checker suggests a change, as a code and the values it speaks of rather than finished
// words: whoever shows the suggestion words it in the author's language.
//
// The codes and their values (each value the text it names):
// - "mark_doubled" {mark}: a punctuation mark written twice in a row;
// - "width_mixed" {from, to}: full- and half-width marks mixed in one sentence;
// - "width_chinese" {from, to}: a half-width mark in a Chinese sentence;
// - "word_doubled" {word}: an English word written twice in a row;
// - "space_add", "space_drop": the card mostly spaces Chinese from Latin text, or mostly not;
// - "mark_unclosed" {marks}: opening marks never closed in their paragraph;
// - "mark_stray" {mark, opener}: a closing mark with no opening mark before it;
// - "de_complement" {word, complement, written, want}: 的 or 地 before a complement, which takes 得;
// - "de_adverbial" {word, verb, written, want}: 的 or 得 after an adverbial, which takes 地;
// - "de_attribute" {word, noun, written, want}: 地 or 得 after an attribute, which takes 的;
// - "char_doubled" {char, n}: a character written n times in a row;
// - "phrase_repeated" {phrase, n}: a word or phrase written n times in a row;
// - "char_extra" {word, char}: a word's last character written once more;
// - "char_confused" {written, want, word}: a character confused with one like it in shape or
//   sound; `word` is what the text reads with the one wanted;
// - "word_redundant" {phrase, drop}: words that say one thing twice, `drop` the part that goes.

#include <string>
#include <utility>
#include <vector>

namespace tessomar_insight {

struct Reason {
  std::string code;
  std::vector<std::pair<std::string, std::string>> args;
  bool operator==(const Reason&) const = default;
};

}  // namespace tessomar_insight
