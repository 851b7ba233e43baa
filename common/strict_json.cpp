#include "common/strict_json.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/fill.h"
#include "common/utf8.h"

namespace tessomar_common::strict_json {

namespace {

// Tracks how far the JSON lexer has read, so each value knows where it stands in the text.
struct Position {
  const char* base = nullptr;
  std::size_t line = 1;
  std::size_t column = 0;
};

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
    if (*p_ == '\n') {
      ++pos_->line;
      pos_->column = 0;
    } else if ((static_cast<unsigned char>(*p_) & 0xC0) != 0x80) {
      ++pos_->column;
    }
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
  Position* pos_;
};

using json = nlohmann::json;

class TreeBuilder : public nlohmann::json_sax<json> {
 public:
  explicit TreeBuilder(Position* pos) : pos_(pos) {}

  bool null() override { return leaf(Value{}); }
  bool boolean(bool v) override {
    Value x;
    x.kind = Value::Kind::boolean;
    x.boolean = v;
    return leaf(std::move(x));
  }
  bool number_integer(json::number_integer_t v) override {
    Value x;
    x.kind = Value::Kind::integer;
    x.integer = v;
    return leaf(std::move(x));
  }
  bool number_unsigned(json::number_unsigned_t v) override {
    Value x;
    x.kind = Value::Kind::unsigned_integer;
    x.unsigned_integer = v;
    return leaf(std::move(x));
  }
  bool number_float(json::number_float_t v, const json::string_t& raw) override {
    Value x;
    x.kind = Value::Kind::floating;
    x.floating = v;
    x.text = raw;
    return leaf(std::move(x));
  }
  bool string(json::string_t& v) override {
    Value x;
    x.kind = Value::Kind::string;
    x.text = std::move(v);
    return leaf(std::move(x));
  }
  bool binary(json::binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Value::Kind::object); }
  bool key(json::string_t& k) override {
    pending_key_.back() = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::Kind::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    std::size_t cut = what.find("] ");
    // The reader quotes the bytes it last read, which may stop inside a character of the input.
    error_ = utf8::lossy(cut == std::string::npos ? what : what.substr(cut + 2));
    return false;
  }

  std::optional<Value> result;
  std::string error_;

 private:
  void stamp(Value& v) const {
    v.line = pos_->line;
    v.column = pos_->column;
  }
  bool leaf(Value v) {
    stamp(v);
    return place(std::move(v));
  }
  bool place(Value v) {
    if (stack_.empty()) {
      result = std::move(v);
      return true;
    }
    Value& top = stack_.back();
    if (top.kind == Value::Kind::array) top.items.push_back(std::move(v));
    else top.members.push_back(Member{std::move(pending_key_.back()), std::move(v)});
    return true;
  }
  bool open(Value::Kind kind) {
    if (stack_.size() >= kMaxDepth) {
      error_ = fill("nesting deeper than {} levels at line {} column {}", kMaxDepth, pos_->line, pos_->column);
      return false;
    }
    Value v;
    v.kind = kind;
    stamp(v);
    stack_.push_back(std::move(v));
    pending_key_.emplace_back();
    return true;
  }
  bool close() {
    Value v = std::move(stack_.back());
    stack_.pop_back();
    pending_key_.pop_back();
    return place(std::move(v));
  }

  Position* pos_;
  std::vector<Value> stack_;
  std::vector<std::string> pending_key_;
};

std::string quoted_value(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

const Value* Value::find(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

std::string Value::describe() const {
  switch (kind) {
    case Kind::null: return "null";
    case Kind::boolean: return fill("boolean `{}`", boolean);
    case Kind::integer: return fill("integer `{}`", integer);
    case Kind::unsigned_integer: return fill("integer `{}`", unsigned_integer);
    case Kind::floating: return fill("floating point `{}`", text);
    case Kind::string: return "string " + quoted_value(text);
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  return "value";
}

std::string where(const Value& v) { return fill(" at line {} column {}", v.line, v.column); }

Result<Value> parse(std::string_view text) {
  Position pos;
  pos.base = text.data();
  TreeBuilder builder(&pos);
  CountingIterator first(text.data(), &pos);
  CountingIterator last(text.data() + text.size(), &pos);
  bool ok = json::sax_parse(first, last, &builder, json::input_format_t::json, true);
  if (!ok || !builder.result) return Error::msg(builder.error_.empty() ? "invalid JSON" : builder.error_);
  return std::move(*builder.result);
}

Result<Record> Record::read(const Value& value, std::string_view struct_name, std::vector<std::string_view> fields,
                            Unknown unknown) {
  Record rec(struct_name, value, fields.size());
  if (value.kind == Value::Kind::array) {
    if (value.items.size() > fields.size())
      return Error::msg(fill("invalid length {}, expected struct {} with {} elements{}", value.items.size(),
                             struct_name, fields.size(), where(value)));
    for (std::size_t i = 0; i < value.items.size(); ++i) rec.present_.emplace_back(fields[i], &value.items[i]);
    return rec;
  }
  if (value.kind != Value::Kind::object)
    return Error::msg(fill("invalid type: {}, expected struct {}{}", value.describe(), struct_name, where(value)));
  for (const auto& [key, v] : value.members) {
    auto known = std::find(fields.begin(), fields.end(), key);
    if (known == fields.end()) {
      if (unknown == Unknown::skip) continue;
      std::string expected;
      for (std::string_view f : fields) expected += (expected.empty() ? "`" : ", `") + std::string(f) + "`";
      return Error::msg(fill("unknown field `{}`, expected one of {}{}", key, expected, where(v)));
    }
    if (rec.get(*known)) return Error::msg(fill("duplicate field `{}`{}", key, where(v)));
    rec.present_.emplace_back(*known, &v);
  }
  return rec;
}

const Value* Record::get(std::string_view field) const {
  for (const auto& [name, v] : present_)
    if (name == field) return v;
  return nullptr;
}

Error Record::type_error(std::string_view field, const Value& found, std::string_view expected) const {
  return Error::msg(fill("invalid type: {}, expected {} in field `{}` of struct {}{}", found.describe(), expected,
                         field, struct_, where(found)));
}

Error Record::missing(std::string_view field) const {
  if (whole_->kind == Value::Kind::array)
    return Error::msg(fill("invalid length {}, expected struct {} with {} elements{}", whole_->items.size(), struct_,
                           field_count_, where(*whole_)));
  return Error::msg(fill("missing field `{}` of struct {}{}", field, struct_, where(*whole_)));
}

Result<std::string> Record::required_string(std::string_view field) const {
  const Value* v = get(field);
  if (!v) return missing(field);
  if (!v->is_string()) return type_error(field, *v, "a string");
  return v->text;
}

Result<std::string> Record::string_or(std::string_view field, std::string fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  if (!v->is_string()) return type_error(field, *v, "a string");
  return v->text;
}

Result<std::optional<std::string>> Record::optional_string(std::string_view field) const {
  const Value* v = get(field);
  if (!v || v->kind == Value::Kind::null) return std::optional<std::string>();
  if (!v->is_string()) return type_error(field, *v, "a string");
  return std::optional<std::string>(v->text);
}

Result<bool> Record::bool_or(std::string_view field, bool fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  if (v->kind != Value::Kind::boolean) return type_error(field, *v, "a boolean");
  return v->boolean;
}

Result<bool> Record::required_bool(std::string_view field) const {
  const Value* v = get(field);
  if (!v) return missing(field);
  if (v->kind != Value::Kind::boolean) return type_error(field, *v, "a boolean");
  return v->boolean;
}

Result<std::uint32_t> Record::u32_or(std::string_view field, std::uint32_t fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  if (v->kind == Value::Kind::unsigned_integer && v->unsigned_integer <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(v->unsigned_integer);
  if (v->kind == Value::Kind::unsigned_integer || v->kind == Value::Kind::integer)
    return Error::msg(fill("invalid value: {}, expected u32 in field `{}` of struct {}{}", v->describe(), field,
                           struct_, where(*v)));
  return type_error(field, *v, "u32");
}

Result<std::int64_t> Record::i64_or(std::string_view field, std::int64_t fallback) const {
  const Value* v = get(field);
  if (!v) return fallback;
  if (v->kind == Value::Kind::integer) return v->integer;
  if (v->kind == Value::Kind::unsigned_integer &&
      v->unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->unsigned_integer);
  if (v->kind == Value::Kind::unsigned_integer)
    return Error::msg(fill("invalid value: {}, expected i64 in field `{}` of struct {}{}", v->describe(), field,
                           struct_, where(*v)));
  return type_error(field, *v, "i64");
}

Result<std::vector<std::string>> Record::strings_or_empty(std::string_view field) const {
  const Value* v = get(field);
  std::vector<std::string> out;
  if (!v) return out;
  if (v->kind != Value::Kind::array) return type_error(field, *v, "a sequence");
  for (const Value& item : v->items) {
    if (!item.is_string()) return type_error(field, item, "a string");
    out.push_back(item.text);
  }
  return out;
}

Result<std::uint64_t> Record::u64_of(std::string_view field, const Value& v) const {
  if (v.kind == Value::Kind::unsigned_integer) return v.unsigned_integer;
  if (v.kind == Value::Kind::integer)
    return Error::msg(fill("invalid value: {}, expected u64 in field `{}` of struct {}{}", v.describe(), field, struct_,
                           where(v)));
  return type_error(field, v, "u64");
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

Result<std::optional<std::pair<std::uint64_t, std::uint64_t>>> Record::optional_u64_pair(
    std::string_view field) const {
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  const Value* v = get(field);
  if (!v || v->kind == Value::Kind::null) return std::optional<Pair>();
  if (v->kind != Value::Kind::array) return type_error(field, *v, "a tuple of size 2");
  if (v->items.size() != 2)
    return Error::msg(fill("invalid length {}, expected a tuple of size 2 in field `{}` of struct {}{}",
                           v->items.size(), field, struct_, where(*v)));
  Result<std::uint64_t> a = u64_of(field, v->items[0]);
  if (!a) return std::move(a).error();
  Result<std::uint64_t> b = u64_of(field, v->items[1]);
  if (!b) return std::move(b).error();
  return std::optional<Pair>(Pair{*a, *b});
}

}  // namespace tessomar_common::strict_json
