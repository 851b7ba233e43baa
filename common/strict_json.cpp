/*
 * Reads JSON into a tree whose values know their place in the text, and draws typed fields out of
 * that tree. parse_into feeds the SAX parser of nlohmann/json through CountingIterator, which
 * moves a shared Position forward as bytes are read; the parser's events reach TreeBuilder, which
 * stamps each value with that Position. Record then views one value as a set of named fields, and
 * its getters turn absent or ill-shaped values into errors that carry a line and column. A Record
 * keeps pointers into the tree, so the tree must outlive it and stay unchanged.
 */
#include "common/strict_json.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/utf8.h"

namespace tessomar_common::strict_json {

namespace {

// Tracks how far the JSON lexer has read, so each value knows where it stands in the text.
struct Position {
  // The counts describe what has been read: column is 0 before a line's first character and 1
  // after it, which makes it the 1-based column of the last character read.
  std::size_t line = 1;
  std::size_t column = 0;  // characters
  std::size_t read = 0;    // bytes
};

// Hands the lexer one byte at a time and counts, which is the only way to learn positions from a
// SAX parse.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, Position* pos) : p_(p), pos_(pos) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    // The character being left is the one counted, so Position covers exactly the bytes before p_.
    if (*p_ == '\n') {
      ++pos_->line;
      pos_->column = 0;
    } else if ((static_cast<unsigned char>(*p_) & 0xC0) != 0x80) {
      // UTF-8 continuation bytes (10xxxxxx) are not counted: `重` adds three to read but one to
      // column.
      ++pos_->column;
    }
    ++pos_->read;
    ++p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
  bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  // Shared by all copies of the iterator, so stepping any copy moves the one Position. A second
  // walk over the text would count it twice.
  Position* pos_;
};

// The fault of a writing the library's reader stopped at, by the words of its message (its
// English never reaches an author: it may hold a piece of a key, and it is not the author's
// language).
Problem problem_of(std::string_view what) {
  // These are pieces of nlohmann's own messages, so a library version that words them otherwise
  // changes which Problem an error gets.
  static constexpr std::pair<std::string_view, Problem> kProblems[] = {
      {"unexpected end of input", Problem::cut_short},
      {"control character", Problem::control_character},
      {"ill-formed UTF-8", Problem::not_utf8},
      {"after backslash", Problem::bad_escape},
      {"\\u", Problem::bad_escape},
      {"surrogate", Problem::bad_escape},
      {"invalid literal", Problem::bad_literal},
      {"invalid number", Problem::bad_literal},
      {"expected end of input", Problem::trailing_content},
      {"while parsing object separator", Problem::missing_colon},
      {"while parsing object key", Problem::key_expected},
      {"expected '}'", Problem::map_unfinished},
      {"expected ']'", Problem::list_unfinished},
      {"while parsing value", Problem::value_expected},
  };
  return problem_in(what, kProblems);
}

// The 1-based line of the byte offset `at` of `text`, and the characters before it on its line.
std::pair<std::size_t, std::size_t> place_of(std::string_view text, std::size_t at) {
  if (at > text.size()) at = text.size();
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// The fault of the writing at the byte `at`, whose character is the one after those before it.
Error syntax_at(std::string_view text, std::size_t at, Problem problem) {
  RecordFault f;
  f.problem = problem;
  std::tie(f.line, f.column) = place_of(text, at);
  // place_of counts the characters before the fault; one more gives the faulty character's own
  // 1-based column.
  ++f.column;
  return Error::record(std::move(f));
}

// Builds the tree in place: each value goes straight into its parent's list, so nothing of a
// secret document is copied on the way.
template <class Mode>
class TreeBuilder {
 public:
  using Value = BasicValue<Mode>;
  using Text = typename Mode::Text;
  // The library's own string type is the mode's, so its scratch buffer for string tokens is wiped
  // whenever it grows or goes in the secret mode.
  using Json = nlohmann::basic_json<std::map, std::vector, Text>;

  // pos is held by reference because it goes on changing while the library reads; text serves only
  // to place syntax errors.
  TreeBuilder(Value& root, std::string_view text, const Position& pos) : root_(root), text_(text), pos_(pos) {}

  // As with the other handlers, returning false makes the library stop the parse.
  bool null() { return leaf(Kind::null) != nullptr; }
  bool boolean(bool v) {
    Value* x = leaf(Kind::boolean);
    if (x) x->boolean = v;
    return x != nullptr;
  }
  bool number_integer(std::int64_t v) {
    // Values that are not negative are filed as unsigned, so Kind::integer in this tree means a
    // number below zero. u32_or and u64_of rely on that when they answer out_of_range.
    Value* x = leaf(v < 0 ? Kind::integer : Kind::unsigned_integer);
    if (!x) return false;
    if (v < 0) x->integer = v;
    else x->unsigned_integer = static_cast<std::uint64_t>(v);
    return true;
  }
  bool number_unsigned(std::uint64_t v) {
    Value* x = leaf(Kind::unsigned_integer);
    if (x) x->unsigned_integer = v;
    return x != nullptr;
  }
  // A template because the library's binary formats pass a plain string here.
  template <class Raw>
  bool number_float(double v, const Raw& raw_text) {
    // The number's own text is kept beside the double, which may have to round it. In the secret
    // mode 18446744073709551616, one more than 64 bits hold, becomes a wide_integer with floating
    // set to 0; in the plain mode it is a floating value.
    std::string_view raw(raw_text);
    // Integers too large for 64 bits arrive here too; their text is still plain digits.
    bool wide = Mode::secret && !raw.empty() && raw.find_first_not_of("0123456789") == std::string_view::npos;
    Value* x = leaf(wide ? Kind::wide_integer : Kind::floating);
    if (!x) return false;
    x->floating = wide ? 0 : v;
    x->text.assign(raw.data(), raw.size());
    return true;
  }
  bool string(Text& v) {
    Value* x = leaf(Kind::string);
    if (!x) return false;
    if constexpr (Mode::secret) {
      // Copied and then wiped, not moved: a moved short string can leave its characters behind in
      // the library's buffer.
      x->text = v;
      wipe(v.data(), v.size());
    } else {
      x->text = std::move(v);
    }
    return true;
  }
  bool binary(typename Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Kind::object); }
  bool key(Text& k) {
    Value* top = stack_.back();
    // The lexer has just read the closing quote, so this is the byte offset right after the key.
    // The value arrives with a later event, and until then keys is one longer than items.
    top->key_ends.push_back(pos_.read);
    if constexpr (Mode::secret) {
      top->keys.emplace_back(k);
      wipe(k.data(), k.size());
    } else {
      top->keys.push_back(std::move(k));
    }
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& ex) {
    // The library counts the offset one past the byte it stopped at.
    error_ = syntax_at(text_, at == 0 ? 0 : at - 1, problem_of(ex.what()));
    return false;
  }

  // Set by parse_error and by open; parse_into looks at it once the parse has failed.
  std::optional<Error> error_;

 private:
  Value* place() {
    if (stack_.empty()) {
      // A second value without a parent is refused, so the root is filled at most once.
      if (root_used_) return nullptr;
      root_used_ = true;
      return &root_;
    }
    return &stack_.back()->items.emplace_back();
  }
  Value* leaf(Kind kind) {
    Value* x = place();
    if (x) {
      x->kind = kind;
      // This is where the lexer stands when it reports the value: at the opening bracket of a list
      // or map, but at the closing quote of a string, not its start.
      x->line = pos_.line;
      x->column = pos_.column;
      x->end = pos_.read;
    }
    return x;
  }
  bool open(Kind kind) {
    // stack_ holds the lists and maps now open, so exactly max_depth levels are accepted: with a
    // limit of 2, `[[` passes and the third bracket fails. The error is stored before returning,
    // because the library reports nothing itself when a handler stops it.
    if (stack_.size() >= Mode::max_depth) {
      RecordFault f;
      f.kind = FaultKind::too_deep;
      f.wanted = Mode::max_depth;
      f.line = pos_.line;
      f.column = pos_.column;
      error_ = Error::record(std::move(f));
      return false;
    }
    Value* x = leaf(kind);
    if (!x) return false;
    stack_.push_back(x);
    return true;
  }
  bool close() {
    // Replaces the end that leaf set after the opening bracket with the offset just past the
    // closing one.
    stack_.back()->end = pos_.read;
    stack_.pop_back();
    return true;
  }

  Value& root_;
  std::string_view text_;
  const Position& pos_;
  bool root_used_ = false;
  // Parents of the value being read. Pointers stay valid: a parent's list only grows after the
  // child on top of it is closed.
  std::vector<Value*> stack_;
};

// Escapes only quotes and backslashes, which is enough for a message; control characters pass
// through. Writing real JSON is the work of append_quoted.
std::string quoted_value(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Pairs keys and items by index and scans from the front, so the first of several equal keys wins.
// Lists have no keys and give null. The index is checked against both lengths because a parse that
// stopped after a key leaves that key without an item.
template <class Mode>
const BasicValue<Mode>* BasicValue<Mode>::find(std::string_view key) const {
  for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i)
    if (std::string_view(keys[i].data(), keys[i].size()) == key) return &items[i];
  return nullptr;
}

template <class Mode>
std::string BasicValue<Mode>::describe() const {
  switch (kind) {
    case Kind::null: return "null";
    case Kind::boolean: return fill("boolean `{}`", boolean);
    case Kind::integer: return fill("integer `{}`", integer);
    case Kind::unsigned_integer: return fill("integer `{}`", unsigned_integer);
    case Kind::wide_integer: return fill("integer `{}`", std::string_view(text.data(), text.size()));
    case Kind::floating: return fill("floating point `{}`", std::string_view(text.data(), text.size()));
    // A string in the wrong place may be a key: the secret mode never repeats it.
    case Kind::string: return Mode::secret ? "string" : "string " + quoted_value({text.data(), text.size()});
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  return "value";
}

// Pass a fresh root, since the builder appends to the lists it finds there. After a failure root
// holds whatever was read up to that point and should be dropped, as parse does.
template <class Mode>
Status parse_into(std::string_view text, BasicValue<Mode>& root) {
  Position pos;
  TreeBuilder<Mode> builder(root, text, pos);
  CountingIterator first(text.data(), &pos);
  CountingIterator last(text.data() + text.size(), &pos);
  // The last argument asks for strict reading: anything but white space after the first value is
  // an error.
  bool ok = TreeBuilder<Mode>::Json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
  if (ok) return {};
  if (builder.error_) return std::move(*builder.error_);
  // Reached when a handler stopped the parse without storing an error; the place is then simply
  // how far the lexer had read.
  return syntax_at(text, pos.read, Problem::unreadable);
}

// The template bodies stand in this file, so other files can link only against the modes
// instantiated here. A new mode needs its own set of these lines.
template const BasicValue<Plain>* BasicValue<Plain>::find(std::string_view key) const;
template const BasicValue<Secret>* BasicValue<Secret>::find(std::string_view key) const;
template std::string BasicValue<Plain>::describe() const;
template std::string BasicValue<Secret>::describe() const;
template Status parse_into(std::string_view text, BasicValue<Plain>& root);
template Status parse_into(std::string_view text, BasicValue<Secret>& root);

Result<Value> parse(std::string_view text) {
  Value root;
  if (Status st = parse_into(text, root); !st) return std::move(st).error();
  return root;
}

// Starts with a space so that it can be appended straight to a message.
std::string where(const Value& v) { return fill(" at line {} column {}", v.line, v.column); }

// Gives the shape and, for booleans and numbers, the value as text. 3 is a count and -3 a
// whole_number, following the kinds the builder chose; lists, maps and null carry no text.
template <class Mode>
std::pair<Shape, std::string> found_in(const BasicValue<Mode>& v) {
  switch (v.kind) {
    case Kind::null: return {Shape::nothing, {}};
    case Kind::boolean: return {Shape::boolean, v.boolean ? "true" : "false"};
    case Kind::integer: return {Shape::whole_number, std::to_string(v.integer)};
    case Kind::unsigned_integer: return {Shape::count, std::to_string(v.unsigned_integer)};
    case Kind::wide_integer: return {Shape::count, std::string(v.text.data(), v.text.size())};
    case Kind::floating: return {Shape::number, std::string(v.text.data(), v.text.size())};
    // A string in the wrong place may be a key: the secret mode never repeats it.
    case Kind::string: return {Shape::text, Mode::secret ? std::string() : std::string(v.text.data(), v.text.size())};
    case Kind::array: return {Shape::list, {}};
    case Kind::object: return {Shape::map, {}};
  }
  return {Shape::other, {}};
}

template std::pair<Shape, std::string> found_in(const BasicValue<Plain>& v);
template std::pair<Shape, std::string> found_in(const BasicValue<Secret>& v);

namespace {

RecordFault fault_at(FaultKind kind, std::string field, const Value& v) {
  RecordFault f;
  f.kind = kind;
  f.field = std::move(field);
  f.line = v.line;
  f.column = v.column;
  return f;
}

}  // namespace

// An empty field name stands for the record itself, as Record::read and Record::missing use it.
Error wrong_length(std::string field, const Value& v, std::size_t wanted) {
  RecordFault f = fault_at(FaultKind::wrong_length, std::move(field), v);
  f.count = v.items.size();
  f.wanted = wanted;
  return Error::record(std::move(f));
}

// Also serves numbers of the right sort but the wrong size: those callers pass out_of_range as the
// kind.
Error wrong_type(std::string field, const Value& found, Shape expected, FaultKind kind) {
  RecordFault f = fault_at(kind, std::move(field), found);
  f.expected = expected;
  std::tie(f.found, f.found_text) = found_in(found);
  return Error::record(std::move(f));
}

Error unknown_word(std::string field, const Value& at, std::string word, std::vector<std::string> allowed) {
  RecordFault f = fault_at(FaultKind::unknown_word, std::move(field), at);
  f.found = Shape::word;
  f.found_text = std::move(word);
  f.allowed = std::move(allowed);
  return Error::record(std::move(f));
}

Error duplicate(std::string field, const Value& at) {
  return Error::record(fault_at(FaultKind::duplicate_field, std::move(field), at));
}

// Accepts a record written as a list, matched by position, or as a map, matched by name. With
// fields a and b, `[1]` sets a and leaves b absent, while `[1, 2, 3]` fails at once. A short list
// is no error here; it becomes one when a required getter asks for the absent field.
Result<Record> Record::read(const Value& value, std::string_view, std::vector<std::string_view> fields,
                            Unknown unknown) {
  Record rec(value, fields.size());
  if (value.kind == Value::Kind::array) {
    if (value.items.size() > fields.size()) return wrong_length({}, value, fields.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) rec.present_.emplace_back(fields[i], &value.items[i]);
    return rec;
  }
  if (value.kind != Value::Kind::object) return wrong_type({}, value, Shape::record);
  for (std::size_t i = 0; i < value.keys.size(); ++i) {
    const std::string& key = value.keys[i];
    const Value& v = value.items[i];
    auto known = std::find(fields.begin(), fields.end(), key);
    if (known == fields.end()) {
      // A skipped key is not remembered, so repeating it is not reported as a duplicate.
      if (unknown == Unknown::skip) continue;
      RecordFault f = fault_at(FaultKind::unknown_field, key, v);
      f.allowed.assign(fields.begin(), fields.end());
      return Error::record(std::move(f));
    }
    // present_ holds the fields met so far, so the error points at the second occurrence.
    if (rec.get(*known)) return duplicate(key, v);
    rec.present_.emplace_back(*known, &v);
  }
  return rec;
}

// Null means the field was not written. A field written as `null` gives a pointer to a value of
// Kind::null, which the optional getters treat as absent and the others report as a wrong type.
const Value* Record::get(std::string_view field) const {
  for (const auto& [name, v] : present_)
    if (name == field) return v;
  return nullptr;
}

Error Record::type_error(std::string_view field, const Value& found, std::string_view expected) const {
  return type_error(field, found, shape_named(expected));
}

Error Record::type_error(std::string_view field, const Value& found, Shape expected) const {
  return wrong_type(std::string(field), found, expected);
}

Error Record::missing(std::string_view field) const {
  // A list names no fields, so the fault is told by its length: `[1]` for two fields reports 1
  // found and 2 wanted. For a map the place is that of the whole record, since the field itself
  // has none.
  if (whole_->kind == Value::Kind::array) return wrong_length({}, *whole_, field_count_);
  return Error::record(fault_at(FaultKind::missing_field, std::string(field), *whole_));
}

// The text is copied out, so the result stays valid after the tree is gone.
Result<std::string> Record::required_string(std::string_view field) const {
  const Value* v = get(field);
  if (!v) return missing(field);
  if (!v->is_string()) return type_error(field, *v, Shape::text);
  return v->text;
}

Result<std::string> Record::string_or(std::string_view field, std::string fallback) const {
  const Value* v = get(field);
  // The fallback covers only an absent field; a value of the wrong type is still an error.
  if (!v) return fallback;
  if (!v->is_string()) return type_error(field, *v, Shape::text);
  return v->text;
}

Result<std::optional<std::string>> Record::optional_string(std::string_view field) const {
  const Value* v = get(field);
  if (!v || v->kind == Value::Kind::null) return std::optional<std::string>();
  if (!v->is_string()) return type_error(field, *v, Shape::text);
  return std::optional<std::string>(v->text);
}

Result<bool> Record::bool_or(std::string_view field, bool fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  if (v->kind != Value::Kind::boolean) return type_error(field, *v, Shape::boolean);
  return v->boolean;
}

Result<bool> Record::required_bool(std::string_view field) const {
  const Value* v = get(field);
  if (!v) return missing(field);
  if (v->kind != Value::Kind::boolean) return type_error(field, *v, Shape::boolean);
  return v->boolean;
}

// 4294967295 is accepted. 4294967296 and -1 are out_of_range, since they are whole numbers of the
// wrong size, while 1.5 or a string is a type error.
Result<std::uint32_t> Record::u32_or(std::string_view field, std::uint32_t fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  if (v->kind == Value::Kind::unsigned_integer && v->unsigned_integer <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(v->unsigned_integer);
  if (v->kind == Value::Kind::unsigned_integer || v->kind == Value::Kind::integer)
    return wrong_type(std::string(field), *v, Shape::small_count, FaultKind::out_of_range);
  return type_error(field, *v, Shape::small_count);
}

Result<std::int64_t> Record::i64_or(std::string_view field, std::int64_t fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  if (v->kind == Value::Kind::integer) return v->integer;
  // Values from zero up are stored unsigned, so they must be compared with the signed maximum
  // before the cast: 9223372036854775807 passes and the next number is out_of_range.
  if (v->kind == Value::Kind::unsigned_integer &&
      v->unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->unsigned_integer);
  if (v->kind == Value::Kind::unsigned_integer)
    return wrong_type(std::string(field), *v, Shape::whole_number, FaultKind::out_of_range);
  return type_error(field, *v, Shape::whole_number);
}

Result<std::vector<std::string>> Record::strings_or_empty(std::string_view field) const {
  const Value* v = get(field);
  std::vector<std::string> out;
  if (!v) return out;
  if (v->kind != Value::Kind::array) return type_error(field, *v, Shape::texts);
  for (std::size_t i = 0; i < v->items.size(); ++i) {
    const Value& item = v->items[i];
    // The error names the item by its zero-based index, such as `tags[2]`, and one bad item fails
    // the whole list.
    if (!item.is_string()) return wrong_type(fill("{}[{}]", field, i), item, Shape::text);
    out.push_back(item.text);
  }
  return out;
}

// Takes the value instead of looking it up, so that optional_u64_pair can check list items under
// names such as `field[0]`.
Result<std::uint64_t> Record::u64_of(std::string_view field, const Value& v) const {
  if (v.kind == Value::Kind::unsigned_integer) return v.unsigned_integer;
  if (v.kind == Value::Kind::integer) return wrong_type(std::string(field), v, Shape::count, FaultKind::out_of_range);
  return type_error(field, v, Shape::count);
}

Result<std::uint64_t> Record::required_u64(std::string_view field) const {
  const Value* v = get(field);
  if (!v) return missing(field);
  return u64_of(field, *v);
}

Result<std::uint64_t> Record::u64_or(std::string_view field, std::uint64_t fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  return u64_of(field, *v);
}

Result<std::optional<std::uint64_t>> Record::optional_u64(std::string_view field) const {
  const Value* v = get(field);
  if (!v || v->kind == Value::Kind::null) return std::optional<std::uint64_t>();
  Result<std::uint64_t> n = u64_of(field, *v);
  if (!n) return std::move(n).error();
  return std::optional<std::uint64_t>(*n);
}

// Absent and `null` both give an empty optional; otherwise the value must be a list of exactly two
// counts, such as `[3, 7]`.
Result<std::optional<std::pair<std::uint64_t, std::uint64_t>>> Record::optional_u64_pair(
    std::string_view field) const {
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  const Value* v = get(field);
  if (!v || v->kind == Value::Kind::null) return std::optional<Pair>();
  if (v->kind != Value::Kind::array) return type_error(field, *v, Shape::pair);
  if (v->items.size() != 2) return wrong_length(std::string(field), *v, 2);
  Result<std::uint64_t> a = u64_of(fill("{}[0]", field), v->items[0]);
  if (!a) return std::move(a).error();
  Result<std::uint64_t> b = u64_of(fill("{}[1]", field), v->items[1]);
  if (!b) return std::move(b).error();
  return std::optional<Pair>(Pair{*a, *b});
}

// Appends text as a JSON string, copying stretches without escapes in one go; plain is where the
// stretch not yet copied begins. For `a"b` the loop stops at index 1, appends `a` and the escaped
// quote, sets plain to 2, and the last append adds `b`.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that bytes of 0x80 and above are not taken for control characters; UTF-8 text
    // passes through unchanged.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != '"' && c != '\\' && c >= 0x20) continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text.substr(plain));
  out += '"';
}

}  // namespace tessomar_common::strict_json
