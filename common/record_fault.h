#pragma once
// What a reader of a stored record (YAML or JSON) found wrong, kept as data beside its sentence: the
// field, what it should be and what it is, the line and column. The libraries word it in Chinese,
// the language of their texts; the same fault as a keyed text (`worded`) lets a window word it in
// its own language from its tables, so an author never meets the reader's terms in either.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

namespace tessomar_common {

enum class FaultKind : std::uint8_t {
  wrong_type,       // a value of another kind than the field takes
  missing_field,    // a field the record needs is not there
  unknown_field,    // a field the record does not know (where unknown fields are refused)
  duplicate_field,  // a field given twice
  out_of_range,     // a number of the right kind beyond what the field takes
  wrong_length,     // a list with another number of items than the field takes
  unknown_word,     // a word that is not one of the field's words
  too_deep,         // nesting beyond the reader's bound
  syntax,           // the writing of the document itself (its `problem`); stays last
};
inline constexpr std::size_t kFaultKinds = static_cast<std::size_t>(FaultKind::syntax) + 1;

// What a value should be, or is.
enum class Shape : std::uint8_t {
  text,
  boolean,
  count,         // a whole number of 0 or more
  small_count,   // the same up to 4294967295
  whole_number,  // a whole number, negative ones too
  number,        // any number
  list,
  texts,         // a list of texts
  pair,          // a list of two whole numbers
  map,           // keys with values
  record,        // a set of named fields
  word,          // one of a few fixed words
  char_count,    // a character count, or the word `unreadable`
  nothing,       // null
  other,         // any other kind of value; stays last
};
inline constexpr std::size_t kShapes = static_cast<std::size_t>(Shape::other) + 1;

// A fault in the writing of the document, by what an author can mend.
enum class Problem : std::uint8_t {
  unreadable,  // a writing the reader cannot follow, of no kind below
  control_character,
  not_utf8,
  tab,
  stray_colon,
  bad_character,
  cut_short,
  bad_escape,
  missing_colon,
  key_expected,
  value_expected,
  list_unfinished,
  map_unfinished,
  dash_missing,
  directive_twice,
  undefined_tag,
  not_yaml,
  empty,
  second_document,
  alias,
  out_of_place,
  trailing_content,
  bad_literal,  // stays last
};
inline constexpr std::size_t kProblems = static_cast<std::size_t>(Problem::bad_literal) + 1;

struct RecordFault {
  FaultKind kind = FaultKind::syntax;
  // The field, as a path of names from the top ("nodes.甲.bytes", "tags[2]"); empty for the whole
  // record or a value outside any field.
  std::string field;
  Shape expected = Shape::other;
  // What was found (wrong_type, out_of_range) and, for a text, a number, a boolean or a word, the
  // value as written; empty where it must not be repeated (a secret's text).
  Shape found = Shape::other;
  std::string found_text;
  // The words or fields the place takes (unknown_word, unknown_field).
  std::vector<std::string> allowed;
  // wrong_length: the items found and wanted; too_deep: the bound in `wanted`.
  std::uint64_t count = 0;
  std::uint64_t wanted = 0;
  Problem problem = Problem::unreadable;
  // 1-based; 0 when not known. A syntax fault may name where the part it stopped in began.
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t begun_line = 0;
  std::size_t begun_column = 0;

  bool operator==(const RecordFault&) const = default;
};

// A text kept as its table key and the values of its placeholders (each a value of its own, named),
// or as words shown unchanged in every language (`key` empty).
struct Worded {
  std::string key;
  std::string words;
  std::string name;
  std::vector<Worded> args;
};

// The fault as a keyed text: the window's tables hold every key it uses ("record.*").
Worded worded(const RecordFault& fault);
// The fault in the libraries' words (Chinese): `worded` filled from `record_fault_texts`.
std::string record_fault_words(const RecordFault& fault);
// Each key `worded` uses with its Chinese text, which the window's Chinese table holds the same.
std::span<const std::pair<std::string_view, std::string_view>> record_fault_texts();

// The problem a parser's English message names: the first of `phrases` the message holds, else
// `unreadable`. Each parser's own messages are its table; their words never reach an author.
Problem problem_in(std::string_view message, std::span<const std::pair<std::string_view, Problem>> phrases);

// `e` read inside the field `field` of an outer record: a record fault's field path then starts
// there ("stats" and "folders" make "stats.folders", "items" and "[2].src" make "items[2].src").
// Any other error, or one another sentence already wraps, comes back as it is.
Error within(std::string_view field, Error e);

// The fault of bytes that are not UTF-8, shared by every file read as text.
Error not_utf8_error();

// The shape a reader's English name of an expected value stands for ("a string", "u64", "a map",
// "struct X", ...): how older callers name what a field takes.
Shape shape_named(std::string_view expected);

}  // namespace tessomar_common
