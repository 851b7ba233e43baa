#include "room/json_doc.h"

#include <map>
#include <optional>
#include <nlohmann/json.hpp>

#include "common/fill.h"

namespace tessomar_room::json {

using tessomar_common::fill;

namespace {

// The library's own string type is the wiping one, so its scratch buffer for string tokens is
// wiped whenever it grows or goes.
using Json = nlohmann::basic_json<std::map, std::vector, SecretText>;

constexpr std::size_t kMaxDepth = 128;

// Hands the parser one byte at a time and records how far it has read, which is the only way to
// learn positions from a SAX parse.
class CountingIter {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIter(const char* p, std::size_t* read) : p_(p), read_(read) {}
  const char& operator*() const { return *p_; }
  CountingIter& operator++() {
    ++p_;
    ++*read_;
    return *this;
  }
  CountingIter operator++(int) {
    CountingIter old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIter& o) const { return p_ == o.p_; }
  bool operator!=(const CountingIter& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  std::size_t* read_;
};

class Builder {
 public:
  Builder(Node& root, std::string_view text, const std::size_t& read)
      : root_(root), text_(text), read_(read) {}

  bool null() { return leaf(Kind::null) != nullptr; }
  bool boolean(bool v) {
    Node* n = leaf(Kind::boolean);
    if (n) n->flag = v;
    return n != nullptr;
  }
  bool number_integer(std::int64_t v) {
    Node* n = leaf(v < 0 ? Kind::negative_int : Kind::unsigned_int);
    if (n) n->text = std::to_string(v).c_str();
    return n != nullptr;
  }
  bool number_unsigned(std::uint64_t v) {
    Node* n = leaf(Kind::unsigned_int);
    if (n) n->text = std::to_string(v).c_str();
    return n != nullptr;
  }
  // A template because the library's binary formats pass a plain string here.
  template <class Text>
  bool number_float(double, const Text& raw_text) {
    std::string_view raw(raw_text);
    // Integers too large for 64 bits arrive here too; their text is still plain digits.
    bool digits = !raw.empty() && raw.find_first_not_of("0123456789") == std::string_view::npos;
    Node* n = leaf(digits ? Kind::unsigned_int : Kind::floating);
    if (n) n->text.assign(raw.data(), raw.size());
    return n != nullptr;
  }
  bool string(SecretText& v) {
    Node* n = leaf(Kind::string);
    if (n) n->text = v;
    wipe(v.data(), v.size());
    return n != nullptr;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Kind::object); }
  bool key(SecretText& k) {
    Node* top = stack_.back();
    top->keys.emplace_back(k);
    top->key_ends.push_back(read_);
    wipe(k.data(), k.size());
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = error_at(text_, at, describe(ex.what()));
    return false;
  }

  std::optional<Error> error() const { return error_; }

 private:
  // The library's message without its prefix and without the text it last read, which may be a
  // piece of a key.
  static std::string describe(std::string_view what) {
    std::size_t colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    std::size_t last = what.find("; last read:");
    if (last != std::string_view::npos) what = what.substr(0, last);
    return std::string(what);
  }

  Node* place() {
    if (stack_.empty()) {
      if (root_used_) return nullptr;
      root_used_ = true;
      return &root_;
    }
    return &stack_.back()->items.emplace_back();
  }
  Node* leaf(Kind kind) {
    Node* n = place();
    if (n) {
      n->kind = kind;
      n->end = read_;
    }
    return n;
  }
  bool open(Kind kind) {
    if (stack_.size() >= kMaxDepth) {
      error_ = error_at(text_, read_, "recursion limit exceeded");
      return false;
    }
    Node* n = place();
    if (!n) return false;
    n->kind = kind;
    stack_.push_back(n);
    return true;
  }
  bool close() {
    stack_.back()->end = read_;
    stack_.pop_back();
    return true;
  }

  Node& root_;
  std::string_view text_;
  const std::size_t& read_;
  bool root_used_ = false;
  // Parents of the value being read. Pointers stay valid: a parent's list only grows after the
  // child on top of it is closed.
  std::vector<Node*> stack_;
  std::optional<Error> error_;
};

}  // namespace

Node::~Node() {
  wipe_text(text);
  for (auto& k : keys) wipe_text(k);
}

Error error_at(std::string_view text, std::size_t at, std::string message) {
  if (at > text.size()) at = text.size();
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return Error::msg(fill("{} at line {} column {}", message, line, column));
}

Status parse(std::string_view text, Node& root) {
  std::size_t read = 0;
  Builder builder(root, text, read);
  CountingIter first(text.data(), &read);
  CountingIter last(text.data() + text.size(), &read);
  bool ok = Json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
  if (ok) return {};
  if (auto e = builder.error()) return *e;
  return error_at(text, read, "invalid JSON");
}

}  // namespace tessomar_room::json
