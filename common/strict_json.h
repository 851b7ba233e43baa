#pragma once
// Strict reading of JSON records. `parse` reads exactly one JSON value (nothing but white space may
// follow) into a tree that keeps what ordinary JSON libraries throw away: every member of an object
// in text order, repeated keys included, the exact kind of every number (signed, unsigned or
// floating point, with its text), and where each value stands. The tree of a document that may
// hold keys is read in the `Secret` mode, which wipes whatever it frees. `Record` then reads one struct from an object, or from an array of
// its field values in declaration order, and reports what is wrong as a record fault
// (common/record_fault.h): a field missing, given twice or unknown, a value of the wrong kind or
// out of range, each naming the field and its line and column, worded in the libraries' Chinese
// and kept as data for a window to word in its own language (callers wrap them in their own
// sentences).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/record_fault.h"
#include "common/result.h"
#include "common/secret.h"

namespace tessomar_common::strict_json {

// How a document is read. `Plain` suits this system's own records. `Secret` is for documents that
// may hold key material: every text of the tree, and the reader's scratch buffer, sit in memory that
// is wiped when freed; messages never quote a string value nor the text the reader saw last;
// integers too large for 64 bits keep their digits (for 128-bit times); nesting stops sooner.
struct Plain {
  using Text = std::string;
  static constexpr bool secret = false;
  static constexpr std::size_t max_depth = 512;
};
struct Secret {
  using Text = SecretText;
  static constexpr bool secret = true;
  static constexpr std::size_t max_depth = 128;
};

enum class Kind {
  null,
  boolean,
  integer,           // a negative number that fits in 64 bits
  unsigned_integer,  // a non-negative number that fits in 64 bits
  wide_integer,      // (Secret only) a non-negative number beyond 64 bits, its digits in `text`
  floating,
  string,
  array,
  object,
};

template <class Mode>
struct BasicValue {
  using Kind = strict_json::Kind;
  using Text = typename Mode::Text;
  template <class T>
  using List = std::vector<T, typename std::allocator_traits<typename Text::allocator_type>::template rebind_alloc<T>>;

  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;            // Kind::integer
  std::uint64_t unsigned_integer = 0;  // Kind::unsigned_integer
  double floating = 0;                 // Kind::floating
  // Kind::string: the string; Kind::floating: the number as written; Kind::wide_integer: its digits.
  Text text;
  // Kind::array: the elements; Kind::object: the values, in text order with repeats kept.
  List<BasicValue> items;
  // Kind::object: the key of each value in `items`, and the byte offset just past each key.
  List<Text> keys;
  std::vector<std::size_t> key_ends;
  // Where the value was read (1-based line; column in characters just after the value's first
  // token for arrays and objects, after the whole token otherwise), and the byte offset just past
  // the whole value.
  std::size_t line = 1;
  std::size_t column = 0;
  std::size_t end = 0;

  BasicValue() = default;
  BasicValue(BasicValue&&) noexcept = default;
  BasicValue& operator=(BasicValue&&) noexcept = default;
  // A secret tree is never copied, so no stray copy of a key can outlive it.
  BasicValue(const BasicValue&) requires(!Mode::secret) = default;
  BasicValue& operator=(const BasicValue&) requires(!Mode::secret) = default;
  // The same value read at the same place.
  bool operator==(const BasicValue&) const = default;
  ~BasicValue() {
    if constexpr (Mode::secret) {
      wipe_text(text);
      for (Text& k : keys) wipe_text(k);
    }
  }

  bool is_string() const { return kind == Kind::string; }
  // The value of the first key `key`, or nullptr (for lenient readers).
  const BasicValue* find(std::string_view key) const;
  // "string \"abc\"" (only "string" when secret), "integer `3`", "map", ... as type errors name
  // what was found.
  std::string describe() const;
};

using Value = BasicValue<Plain>;
using SecretValue = BasicValue<Secret>;

// What `v` is, as a record fault names what it found: its shape and, for a text (never in the
// secret mode), a number or a boolean, the value as written.
template <class Mode>
std::pair<Shape, std::string> found_in(const BasicValue<Mode>& v);

// The faults of a value `found` that is not what its field (a path of names, empty for the
// whole) takes: of another kind (`wrong_type`), or a number beyond the field's bounds
// (`out_of_range`); a word not among `allowed`; a field given twice; a list of another length than
// `wanted`; each at the value's place.
Error wrong_type(std::string field, const Value& found, Shape expected, FaultKind kind = FaultKind::wrong_type);
Error unknown_word(std::string field, const Value& at, std::string word, std::vector<std::string> allowed);
Error duplicate(std::string field, const Value& at);
Error wrong_length(std::string field, const Value& list, std::size_t wanted);

// Reads exactly one JSON value of `text` into `root` (which must be fresh); only white space may
// follow. Invalid UTF-8, trailing content, trailing commas and nesting beyond the mode's limit are
// errors naming the line and column.
template <class Mode>
Status parse_into(std::string_view text, BasicValue<Mode>& root);
// The same for a plain document, returned.
Result<Value> parse(std::string_view text);

// A stored record read into an ordinary JSON library's tree (`Json`, nlohmann's json or
// ordered_json) only once the strict reader has taken it whole: nesting past the strict reader's
// bound, invalid UTF-8 or anything after the value make the record unreadable (none), never a value
// read in full. For every record a file holds that is read with that library.
template <class Json>
std::optional<Json> parse_record(std::string_view text) {
  if (!parse(text)) return std::nullopt;
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// Appends `text` to `out` as a JSON string: in quotes, with `"` and `\` escaped and control
// characters as their short escapes or \u00XX. The other bytes go as they are, so `text` must be
// valid UTF-8 for the result to be JSON.
void append_quoted(std::string& out, std::string_view text);

enum class Unknown { skip, refuse };

// One struct read from an object or from an array of its fields in declaration order.
// A Record refers to the Value it was read from, which must outlive it.
class Record {
 public:
  // Fails when `value` is neither an object nor an array, when an object repeats a field or (with
  // Unknown::refuse) names a field not in `fields`, or when an array is longer than `fields`.
  // A shorter array leaves the remaining fields absent; a required one among them is then reported
  // as an array of the wrong length, since an array names no field. `struct_name` names the record
  // for the code's readers only: an author is told the field, never the reader's struct.
  static Result<Record> read(const Value& value, std::string_view struct_name, std::vector<std::string_view> fields,
                             Unknown unknown);

  // The field's value, nullptr when absent.
  const Value* get(std::string_view field) const;

  // Typed readers. "required" fails with a missing field when absent; "_or" gives the default.
  // A JSON null is a type error except where a reader says it means absent.
  Result<std::string> required_string(std::string_view field) const;
  Result<std::string> string_or(std::string_view field, std::string fallback) const;
  // Absent and null both give none.
  Result<std::optional<std::string>> optional_string(std::string_view field) const;
  Result<bool> bool_or(std::string_view field, bool fallback) const;
  Result<bool> required_bool(std::string_view field) const;
  Result<std::uint32_t> u32_or(std::string_view field, std::uint32_t fallback) const;
  Result<std::int64_t> i64_or(std::string_view field, std::int64_t fallback) const;
  // Absent gives the empty list; null is a type error.
  Result<std::vector<std::string>> strings_or_empty(std::string_view field) const;
  // Non-negative integers only: negative numbers are invalid values, fractions type errors.
  Result<std::uint64_t> required_u64(std::string_view field) const;
  Result<std::uint64_t> u64_or(std::string_view field, std::uint64_t fallback) const;
  // Absent and null both give none.
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view field) const;
  // An array of exactly two non-negative integers; absent and null both give none.
  Result<std::optional<std::pair<std::uint64_t, std::uint64_t>>> optional_u64_pair(std::string_view field) const;

  // The type error for a field whose value is not what the caller expected (named as the reader
  // names it in English, "a string", "u64", "a map", or by its shape).
  Error type_error(std::string_view field, const Value& found, std::string_view expected) const;
  Error type_error(std::string_view field, const Value& found, Shape expected) const;
  // The error for a field that is absent but needed.
  Error missing(std::string_view field) const;

 private:
  Record(const Value& whole, std::size_t field_count) : whole_(&whole), field_count_(field_count) {}
  Result<std::uint64_t> u64_of(std::string_view field, const Value& v) const;
  const Value* whole_;
  std::size_t field_count_;
  std::vector<std::pair<std::string_view, const Value*>> present_;
};

// " at line L column C" for messages about a value.
std::string where(const Value& v);

// A JSON array of records, each read by `read_one` (a callable taking a `const Value&` and giving a
// Result). The first bad element fails the whole list, its fault named under its place ("[2]");
// any other JSON type is a type error.
template <class ReadOne>
auto read_list(const Value& value, ReadOne read_one)
    -> Result<std::vector<typename std::decay_t<decltype(read_one(value))>::value_type>> {
  using T = typename std::decay_t<decltype(read_one(value))>::value_type;
  if (value.kind != Value::Kind::array) return wrong_type({}, value, Shape::list);
  std::vector<T> out;
  out.reserve(value.items.size());
  for (std::size_t i = 0; i < value.items.size(); ++i) {
    auto one = read_one(value.items[i]);
    if (!one) return within("[" + std::to_string(i) + "]", std::move(one).error());
    out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace tessomar_common::strict_json
