// Reading the metadata records. libyaml's events are turned into a small node tree (scalars keep
// their style, mappings keep every key in order so duplicates stay visible), and the tree is then
// matched against the record's fields. Every fault is a record fault (common/record_fault.h) naming
// the field's path, its line and column, as the JSON records' reader reports its own, so a window
// words a damaged file alike in either language.

#include <yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <tuple>

#include "common/fill.h"
#include "common/record_fault.h"
#include "common/utf8.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

namespace tessomar_project::format {

using tessomar_common::Error;
using tessomar_common::FaultKind;
using tessomar_common::fill;
using tessomar_common::Problem;
using tessomar_common::RecordFault;
using tessomar_common::Shape;
using tessomar_common::Result;

namespace {

// Nested collections deeper than this are refused instead of exhausting the stack.
constexpr int kDepthLimit = 128;

struct Mark {
  std::size_t line = 0, column = 0;
};

// libyaml's problem by what an author can mend: libyaml words its problems in English, which must
// not reach an author.
Problem problem_of(std::string_view problem) {
  // The left side must follow libyaml's own wording. Some entries are only the start of a message:
  // "found duplicate" serves the complaints about a repeated %YAML and a repeated %TAG directive
  // alike.
  static constexpr std::pair<std::string_view, Problem> kProblems[] = {
      {"control characters are not allowed", Problem::control_character},
      {"invalid leading UTF-8 octet", Problem::not_utf8},
      {"incomplete UTF-8 octet sequence", Problem::not_utf8},
      {"invalid trailing UTF-8 octet", Problem::not_utf8},
      {"found a tab character", Problem::tab},
      {"mapping values are not allowed", Problem::stray_colon},
      {"found character that cannot start any token", Problem::bad_character},
      {"found unexpected end of stream", Problem::cut_short},
      {"found unknown escape character", Problem::bad_escape},
      {"could not find expected ':'", Problem::missing_colon},
      {"did not find expected key", Problem::key_expected},
      {"did not find expected node content", Problem::value_expected},
      {"did not find expected ',' or ']'", Problem::list_unfinished},
      {"did not find expected ',' or '}'", Problem::map_unfinished},
      {"did not find expected '-' indicator", Problem::dash_missing},
      {"found duplicate", Problem::directive_twice},
      {"found undefined tag handle", Problem::undefined_tag},
  };
  return tessomar_common::problem_in(problem, kProblems);
}

// A fault of the document's writing at `m` (none: no place).
Error syntax(Problem problem, std::optional<Mark> m = std::nullopt) {
  RecordFault f;
  f.problem = problem;
  if (m) f.line = m->line + 1, f.column = m->column + 1;
  return Error::record(std::move(f));
}

// A node owns its text and its children, so the tree stays valid after the parser and its events
// are gone.
struct Node {
  enum class Kind { scalar, sequence, mapping } kind = Kind::scalar;
  std::string value;   // scalar text
  // It stays false for sequences and mappings, so plain_bool, plain_int and plain_float can test
  // it without looking at the kind first.
  bool plain = false;  // a plain scalar without a tag that forces a string
  bool null_tag = false;
  Mark mark;
  // A mapping's keys sit at even indexes with each value right after its key: {a: 1, b: 2} gives
  // a, 1, b, 2.
  std::vector<Node> items;  // sequence items; for a mapping: key, value, key, value, ...
};

// Reads one text once. The parser keeps pointing into the text it was given, so that text must
// outlive the reader. Exactly one event is current at a time, and next() replaces it.
class EventReader {
 public:
  explicit EventReader(std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // With the encoding set, libyaml does not try to detect one from the first bytes.
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~EventReader() {
    if (has_event_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  // The parser and the event own memory that the destructor frees, so a copy would free it twice.
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Follows libyaml's fixed order of events. For "a: 1" they are stream start, document start,
  // mapping start, scalar, scalar, mapping end, document end, stream end. node(0) takes the four
  // in the middle and leaves the mapping end current, so the next call moves to the document end.
  Result<Node> document() {
    if (auto st = next(); !st) return std::move(st).error();
    if (event_.type != YAML_STREAM_START_EVENT) return syntax(Problem::not_yaml);
    if (auto st = next(); !st) return std::move(st).error();
    // A blank text, or one with comments only, has no document: the stream ends right after it
    // starts.
    if (event_.type == YAML_STREAM_END_EVENT) return syntax(Problem::empty);
    if (auto st = next(); !st) return std::move(st).error();
    Result<Node> root = node(0);
    if (!root) return root;
    if (auto st = next(); !st) return std::move(st).error();  // document end
    if (auto st = next(); !st) return std::move(st).error();
    // Anything but the stream's end here is the start of a further document, and its mark tells
    // the author where that one begins.
    if (event_.type != YAML_STREAM_END_EVENT)
      return syntax(Problem::second_document, Mark{event_.start_mark.line, event_.start_mark.column});
    return root;
  }

 private:
  tessomar_common::Status next() {
    // Frees the strings of the event before, so whatever node() needs from an event must be copied
    // before it calls next().
    if (has_event_) yaml_event_delete(&event_);
    // A failed parse leaves no event to free; the flag keeps the destructor and the next call from
    // deleting one.
    has_event_ = yaml_parser_parse(&parser_, &event_) != 0;
    if (!has_event_) return parse_error();
    return {};
  }

  Error parse_error() const {
    RecordFault f;
    f.problem = problem_of(parser_.problem ? parser_.problem : "");
    f.line = parser_.problem_mark.line + 1;
    f.column = parser_.problem_mark.column + 1;
    // The context is the construct libyaml was in when it failed. For a list opened with "[" and
    // never closed, the fault then carries both the place where the problem was noticed and the
    // place where the list began.
    if (parser_.context) {
      f.begun_line = parser_.context_mark.line + 1;
      f.begun_column = parser_.context_mark.column + 1;
    }
    return Error::record(std::move(f));
  }

  // Builds the node that starts with the current event.
  Result<Node> node(int depth) {
    // On entry the current event is the node's first, on return its last: the scalar itself, or
    // the end of the collection. Callers rely on this and call next() before they look at anything
    // further.
    Node n;
    n.mark = {event_.start_mark.line, event_.start_mark.column};
    switch (event_.type) {
      case YAML_SCALAR_EVENT: {
        const auto& s = event_.data.scalar;
        // The length is passed because a double-quoted scalar may hold a zero character, at which
        // a C string would end.
        n.value.assign(reinterpret_cast<const char*>(s.value), s.length);
        std::string tag = s.tag ? reinterpret_cast<const char*>(s.tag) : "";
        // The text true written bare can be a boolean, but "true" in quotes, in a block scalar or
        // after !!str is only text.
        n.plain = s.style == YAML_PLAIN_SCALAR_STYLE && tag != YAML_STR_TAG;
        // An explicit !!null makes the node null whatever its style or text.
        n.null_tag = tag == YAML_NULL_TAG;
        return n;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // The root has depth 0, so 128 collections may nest and the 129th is refused. Scalars are
        // not checked, since they do not recurse.
        if (depth >= kDepthLimit) {
          RecordFault f;
          f.kind = FaultKind::too_deep;
          f.wanted = kDepthLimit;
          f.line = n.mark.line + 1;
          f.column = n.mark.column + 1;
          return Error::record(std::move(f));
        }
        bool seq = event_.type == YAML_SEQUENCE_START_EVENT;
        n.kind = seq ? Node::Kind::sequence : Node::Kind::mapping;
        for (;;) {
          if (auto st = next(); !st) return std::move(st).error();
          // Either end event can be taken as this collection's own, because a nested collection
          // consumes its end inside the recursive call and libyaml emits ends in matching order.
          if (event_.type == YAML_SEQUENCE_END_EVENT || event_.type == YAML_MAPPING_END_EVENT) return n;
          Result<Node> child = node(depth + 1);
          if (!child) return child;
          n.items.push_back(std::move(child).value());
        }
      }
      // No anchors are recorded, so an alias has nothing to resolve to. Refusing it also means a
      // short text cannot unfold into a huge tree.
      case YAML_ALIAS_EVENT:
        return syntax(Problem::alias, n.mark);
      default:
        return syntax(Problem::out_of_place, n.mark);
    }
  }

  yaml_parser_t parser_;
  yaml_event_t event_;
  bool has_event_ = false;
};

// A key with nothing after its colon has an empty plain scalar as its value and counts as null,
// while "" in quotes is an empty string.
bool is_null(const Node& n) {
  if (n.kind != Node::Kind::scalar) return false;
  if (n.null_tag) return true;
  return n.plain && (n.value.empty() || n.value == "~" || n.value == "null" || n.value == "Null" ||
                     n.value == "NULL");
}

// No value means "not a boolean", which differs from false. The YAML 1.1 words such as yes and off
// are text here.
std::optional<bool> plain_bool(const Node& n) {
  if (!n.plain) return std::nullopt;
  if (n.value == "true" || n.value == "True" || n.value == "TRUE") return true;
  if (n.value == "false" || n.value == "False" || n.value == "FALSE") return false;
  return std::nullopt;
}

// The sign is kept apart from the magnitude so that callers can accept -0 as zero. The magnitude
// has a meaning only when fits is true.
struct PlainInt {
  bool negative = false;
  bool fits = true;  // the magnitude fits in 64 bits
  std::uint64_t magnitude = 0;
};

// Takes an optional sign, an optional base prefix and digits. "-0x1F" loses its sign, then its
// prefix, and gives negative with magnitude 31.
std::optional<PlainInt> plain_int(const Node& n) {
  if (!n.plain) return std::nullopt;
  std::string_view s = n.value;
  PlainInt out;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    out.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // More than two characters are needed, so a bare "0x" falls to the next branch and is no
  // integer. A single "0" passes both branches and is read as decimal.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    return std::nullopt;  // leading zeros make a string in YAML 1.2
  }
  if (s.empty()) return std::nullopt;
  // For an unsigned target from_chars takes no sign, so a second one, as in "+-5", stops it at
  // once and the text is no integer.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out.magnitude, base);
  // 18446744073709551616, which is 2 to the power 64, is still an integer in form. Keeping it as
  // one lets u64 report it as out of range and not as a wrong type.
  if (ec == std::errc::result_out_of_range) {
    out.fits = false;
    while (end != s.data() + s.size() && std::isxdigit(static_cast<unsigned char>(*end))) ++end;
  }
  if (end != s.data() + s.size()) return std::nullopt;
  return out;
}

// Checks the form only and computes no value. Whole numbers pass as well, so a caller that tells
// the two apart must ask plain_int first.
bool plain_float(const Node& n) {
  if (!n.plain) return false;
  std::string_view s = n.value;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  // This compares the whole text, not the one without its sign: "-.inf" is a number, "-.nan" is
  // not.
  if (n.value == ".nan" || n.value == ".NaN" || n.value == ".NAN") return true;
  std::size_t i = 0, digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, a lone "." does not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// What the reader found where it did not expect it: its shape and, for a scalar, its text.
std::pair<Shape, std::string> unexpected(const Node& n) {
  // The tests run from narrow to wide, as plain_float would also accept what plain_int does. A
  // bare 3 is a count, -3 a whole number, 3.5 a number, and "3" in quotes is text.
  if (n.kind == Node::Kind::sequence) return {Shape::list, {}};
  if (n.kind == Node::Kind::mapping) return {Shape::map, {}};
  if (is_null(n)) return {Shape::nothing, {}};
  if (auto b = plain_bool(n)) return {Shape::boolean, *b ? "true" : "false"};
  if (auto i = plain_int(n)) return {i->negative ? Shape::whole_number : Shape::count, n.value};
  if (plain_float(n)) return {Shape::number, n.value};
  return {Shape::text, n.value};
}

// Matches a node tree against one record. The methods share path_, which names the field being
// read: each step down lengthens it and restores it afterwards, and a fault copies it when it is
// made.
class RecordReader {
 public:
  Result<TreeFile> tree(const Node& n) {
    TreeFile out;
    // None of these keys is required, so an empty mapping gives an empty tree record. The callback
    // answers true for a key it took, false for an unknown one, or the fault found in the value.
    auto st = fields(n, {}, [&](std::string_view key, const Node& v) -> Result<bool> {
      if (key == "nodes") return assign_nodes(out.nodes, map_of<NodeMeta>(v, &RecordReader::node_meta));
      if (key == "order") return assign(out.order, map_of<std::vector<std::string>>(v, &RecordReader::strings));
      if (key == "work_root") return assign(out.work_root, optional(v, &RecordReader::string));
      return false;
    });
    if (!st) return std::move(st).error();
    return out;
  }

  Result<ProjectFile> project(const Node& n) {
    ProjectFile out;
    auto st = fields(n, {"id", "title", "format"},
                     [&](std::string_view key, const Node& v) -> Result<bool> {
                       if (key == "id") return assign(out.id, string(v));
                       if (key == "title") return assign(out.title, string(v));
                       if (key == "format") return assign(out.format, string(v));
                       if (key == "author") return assign(out.author, optional(v, &RecordReader::string));
                       if (key == "template") return assign(out.template_name, optional(v, &RecordReader::string));
                       if (key == "default_card_format") {
                         return assign(out.default_card_format, optional(v, &RecordReader::string));
                       }
                       if (key == "ignore_owned") return assign(out.ignore_owned, optional(v, &RecordReader::boolean));
                       return false;
                     });
    if (!st) return std::move(st).error();
    return out;
  }

 private:
  template <class F>
  using Reader = Result<F> (RecordReader::*)(const Node&);

  // A fault of the field being read (`field`, below the current path when given) at `n`.
  RecordFault fault(FaultKind kind, const Node& n, std::string_view field = {}) const {
    RecordFault f;
    f.kind = kind;
    // The dot is put in only between two non-empty parts: "nodes.a1" and "kind" give
    // "nodes.a1.kind", while at the root the field stands alone.
    f.field = path_.empty() || field.empty() ? path_ + std::string(field) : path_ + "." + std::string(field);
    f.line = n.mark.line + 1;
    f.column = n.mark.column + 1;
    return f;
  }
  Error type_fault(const Node& n, Shape expected, FaultKind kind = FaultKind::wrong_type) const {
    RecordFault f = fault(kind, n);
    f.expected = expected;
    std::tie(f.found, f.found_text) = unexpected(n);
    return Error::record(std::move(f));
  }

  // The nodes as read, which may come in any order, into the record's block in id order.
  static Result<bool> assign_nodes(NodeMap& field, Result<std::map<std::string, NodeMeta, std::less<>>> read) {
    if (!read) return std::move(read).error();
    std::vector<NodeMap::value_type> entries;
    entries.reserve(read->size());
    // The map runs in key order, so taking its first entry each time yields sorted entries.
    // Extracting the entry makes its key movable, which it is not while inside the map.
    while (!read->empty()) {
      auto node = read->extract(read->begin());
      entries.emplace_back(std::move(node.key()), std::move(node.mapped()));
    }
    field.assign_sorted(std::move(entries));
    return true;
  }

  template <class T, class R>
  static Result<bool> assign(T& field, R&& read) {
    // A failed read leaves the field as it was and passes the fault on. Success returns true,
    // which fields() takes as "this key is known".
    if (!read) return std::move(read).error();
    field = std::move(read).value();
    return true;
  }

  // Walks the keys of a record's mapping; `take` answers whether it knew the key (an unknown key is
  // skipped with its value). Known keys may occur once; `required` keys must occur.
  template <class Take>
  tessomar_common::Status fields(const Node& n, std::initializer_list<std::string_view> required, Take take) {
    if (n.kind != Node::Kind::mapping) return type_fault(n, Shape::record);
    // Only known keys are remembered, so an unknown key may be repeated without a fault.
    std::vector<std::string> seen;
    for (std::size_t i = 0; i + 1 < n.items.size(); i += 2) {
      const Node& key = n.items[i];
      if (key.kind != Node::Kind::scalar) continue;
      // Tested before the value is read, so the fault points at the second key even when its value
      // is bad too. The path does not hold the key yet, which is why it is passed along.
      if (std::find(seen.begin(), seen.end(), key.value) != seen.end()) {
        return Error::record(fault(FaultKind::duplicate_field, key, key.value));
      }
      std::size_t depth = push(key.value);
      Result<bool> known = take(key.value, n.items[i + 1]);
      // The path is restored before the result is looked at, so it is right after a failure as
      // well.
      pop(depth);
      if (!known) return std::move(known).error();
      if (*known) seen.push_back(key.value);
    }
    for (std::string_view want : required) {
      if (std::find(seen.begin(), seen.end(), want) == seen.end()) {
        // A missing key has no place of its own, so the fault takes the start of the mapping that
        // lacks it.
        return Error::record(fault(FaultKind::missing_field, n, want));
      }
    }
    return {};
  }

  // Returns the old length for pop(). With "nodes" as the path, pushing "a1" gives "nodes.a1" and
  // returns 5. Cutting back by length also works when a key itself contains dots.
  std::size_t push(std::string_view key) {
    std::size_t depth = path_.size();
    if (!path_.empty()) path_ += '.';
    path_ += key;
    return depth;
  }
  void pop(std::size_t depth) { path_.resize(depth); }

  // Any scalar is accepted with its text as written: a bare 007 gives "007" and an empty value
  // gives "". Fields where null means "absent" go through optional().
  Result<std::string> string(const Node& n) {
    if (n.kind != Node::Kind::scalar) return type_fault(n, Shape::text);
    return n.value;
  }

  Result<bool> boolean(const Node& n) {
    if (auto b = plain_bool(n)) return *b;
    return type_fault(n, Shape::boolean);
  }

  Result<std::uint64_t> u64(const Node& n) {
    auto i = plain_int(n);
    if (!i) return type_fault(n, Shape::count);
    // -0 counts as 0. A value such as -5, or one above 64 bits, is a number of the wrong size,
    // hence out of range and not a wrong type.
    if (!i->fits || (i->negative && i->magnitude != 0)) return type_fault(n, Shape::count, FaultKind::out_of_range);
    return i->magnitude;
  }

  // Takes a count or the word unreadable, quoted or not. Unlike in u64, a negative or too large
  // number is reported as a wrong type.
  Result<CharCount> char_count(const Node& n) {
    if (auto i = plain_int(n); i && i->fits && (!i->negative || i->magnitude == 0)) return CharCount::of(i->magnitude);
    bool word = n.kind == Node::Kind::scalar && !is_null(n) && !plain_bool(n) && !plain_int(n) && !plain_float(n);
    if (word && n.value == "unreadable") return CharCount::unreadable();
    return type_fault(n, Shape::char_count);
  }

  Result<std::vector<std::string>> strings(const Node& n) {
    if (n.kind != Node::Kind::sequence) return type_fault(n, Shape::texts);
    std::vector<std::string> out;
    out.reserve(n.items.size());
    for (std::size_t i = 0; i < n.items.size(); ++i) {
      std::size_t depth = path_.size();
      // The index counts from 0 and follows the list's name without a dot, as in "order.a1[2]".
      path_ += fill("[{}]", i);
      Result<std::string> item = string(n.items[i]);
      pop(depth);
      if (!item) return std::move(item).error();
      out.push_back(std::move(item).value());
    }
    return out;
  }

  template <class F>
  Result<std::optional<F>> optional(const Node& n, Reader<F> read) {
    // A null value gives the same empty optional as a key that is left out. Otherwise the given
    // reader decides, and its faults name this same field.
    if (is_null(n)) return std::optional<F>();
    Result<F> v = (this->*read)(n);
    if (!v) return std::move(v).error();
    return std::optional<F>(std::move(v).value());
  }

  // A mapping from string keys; a key given twice keeps its later value.
  template <class F>
  Result<std::map<std::string, F, std::less<>>> map_of(const Node& n, Reader<F> read) {
    if (n.kind != Node::Kind::mapping) return type_fault(n, Shape::map);
    std::map<std::string, F, std::less<>> out;
    for (std::size_t i = 0; i + 1 < n.items.size(); i += 2) {
      // The key is read before it joins the path, so a key that is itself a list or mapping is
      // reported under the name of the map around it.
      Result<std::string> key = string(n.items[i]);
      if (!key) return std::move(key).error();
      std::size_t depth = push(*key);
      Result<F> value = (this->*read)(n.items[i + 1]);
      pop(depth);
      if (!value) return std::move(value).error();
      // Differs from fields(), which refuses a repeated key. The earlier value has still been read
      // in full, so a fault in it is reported even though it would be replaced.
      out.insert_or_assign(std::move(key).value(), std::move(value).value());
    }
    return out;
  }

  Result<CombineOrigin> sources(const Node& n) {
    CombineOrigin out;
    // The section as a whole may be absent, but once it is there both of its keys must be too.
    auto st = fields(n, {"回收站条目", "组合时指纹"},
                     [&](std::string_view key, const Node& v) -> Result<bool> {
                       if (key == "回收站条目") return assign(out.trashed_entries, strings(v));
                       if (key == "组合时指纹") return assign(out.fingerprint_at_combine, string(v));
                       return false;
                     });
    if (!st) return std::move(st).error();
    return out;
  }

  Result<NodeMeta> node_meta(const Node& n) {
    NodeMeta out;
    auto st = fields(n, {"path", "kind"}, [&](std::string_view key, const Node& v) -> Result<bool> {
      if (key == "path") return assign(out.path, string(v));
      if (key == "kind") {
        Result<std::string> word = string(v);
        if (!word) return std::move(word).error();
        // No word is refused at this point; the writer handles kinds that are not known() as well.
        out.kind = RecordedKind::from_word(*word);
        return true;
      }
      if (key == "sha256") return assign(out.sha256, optional(v, &RecordReader::string));
      if (key == "bytes") return assign(out.bytes, optional(v, &RecordReader::u64));
      if (key == "mtime") return assign(out.mtime, optional(v, &RecordReader::u64));
      if (key == "chars") return assign(out.chars, optional(v, &RecordReader::char_count));
      if (key == "title") return assign(out.title, optional(v, &RecordReader::string));
      if (key == "status") return assign(out.status, optional(v, &RecordReader::string));
      // Tags and the lost flag are read without optional(), so a key written with an empty value
      // is a fault here, not an absent field.
      if (key == "tags") return assign(out.tags, strings(v));
      if (key == "lost") return assign(out.lost, boolean(v));
      if (key == "组合自") return assign(out.combined_from, optional(v, &RecordReader::sources));
      return false;
    });
    if (!st) return std::move(st).error();
    return out;
  }

  // Empty at the root, and empty again after each complete walk of a record.
  std::string path_;
};

Result<Node> load(std::string_view text) {
  // Checked over the whole text before parsing, so this fault carries no line or column.
  if (!tessomar_common::utf8::is_valid(text)) return syntax(Problem::not_utf8);
  return EventReader(text).document();
}

}  // namespace

Result<TreeFile> parse_tree_yaml(std::string_view text) {
  // The canonical reader answers with a record or nothing, never with a fault. Whatever it
  // declines is read again from the start by the general reader, which either accepts it or names
  // what is wrong.
  if (std::optional<TreeFile> canonical = parse_tree_yaml_canonical(text)) return std::move(*canonical);
  return parse_tree_yaml_general(text);
}

Result<TreeFile> parse_tree_yaml_general(std::string_view text) {
  Result<Node> root = load(text);
  if (!root) return std::move(root).error();
  // Each call uses a new RecordReader, so its path starts empty.
  return RecordReader().tree(*root);
}

Result<ProjectFile> parse_project_yaml(std::string_view text) {
  Result<Node> root = load(text);
  if (!root) return std::move(root).error();
  return RecordReader().project(*root);
}

}  // namespace tessomar_project::format
