// Writing the metadata records. The text is built by hand in one fixed layout: block mappings with
// two-space indentation, sequences at the level of their key, strings plain when every YAML reader
// (1.1 or 1.2) reads them back as the same string, else double-quoted with escapes.

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <string>

#include "common/fill.h"
#include "common/parallel.h"
#include "common/utf8.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

namespace tessomar_project::format {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::fill;
using tessomar_common::Status;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a plain scalar of this text would read as a number under either YAML version
// (decimal, binary, octal, hexadecimal, with signs, underscores, a point or an exponent).
bool looks_numeric(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) return true;
  std::size_t i = 0;
  bool digit = false;
  auto run = [&] {
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_')) digit |= is_digit(s[i++]);
  };
  run();
  if (i < s.size() && s[i] == '.') {
    // YAML 1.1 readers take further points after the first one as part of a float, too.
    while (i < s.size() && (is_digit(s[i]) || s[i] == '_' || s[i] == '.')) digit |= is_digit(s[i++]);
  }
  if (!digit) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    return i < s.size() && std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(), is_digit);
  }
  return i == s.size();
}

// Words that YAML 1.1 or 1.2 reads as a null or a boolean.
bool is_reserved_word(std::string_view s) {
  if (s.size() > 5) return false;
  static constexpr std::string_view kWords[] = {
      "~",   "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", "y",   "Y",
      "yes", "Yes",  "YES",  "n",    "N",    "no",   "No",   "NO",    "on",    "On",    "ON",  "off",
      "Off", "OFF",
  };
  return std::find(std::begin(kWords), std::end(kWords), s) != std::end(kWords);
}

// Characters a plain scalar may hold here; everything else (indicators, quotes, controls, line
// separators, a byte-order mark) leads to quoting.
constexpr bool plain_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_' || c == '.' || c == '/' || c == '(' || c == ')' || c == '+';
  }
  if (c < 0xA0) return false;
  return c != 0x2028 && c != 0x2029 && c != 0xFEFF && c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

bool can_be_plain(std::string_view s) {
  if (s.empty() || s[0] == '-' || is_reserved_word(s) || looks_numeric(s)) return false;
  // YAML 1.1 timestamps begin with a four-digit year and a hyphen.
  if (s.size() >= 5 && std::all_of(s.begin(), s.begin() + 4, is_digit) && s[4] == '-') return false;
  // Most of a tree record is ASCII (ids, hashes, file names): those bytes are judged by a table,
  // since writing a large record tests every byte; only the rest is decoded.
  static constexpr auto kPlainAscii = [] {
    std::array<bool, 0x80> table{};
    for (char32_t c = 0; c < 0x80; ++c) table[c] = plain_char(c);
    return table;
  }();
  std::size_t last = 0;  // where the last character starts
  for (std::size_t pos = 0; pos < s.size();) {
    last = pos;
    auto byte = static_cast<unsigned char>(s[pos]);
    if (byte < 0x80) {
      if (!kPlainAscii[byte]) return false;
      ++pos;
    } else if (!plain_char(utf8::next(s, pos))) {
      return false;
    }
  }
  // Neither end may be white space.
  std::size_t first = 0;
  return !utf8::is_white_space(utf8::next(s, first)) && !utf8::is_white_space(utf8::next(s, last));
}

void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t pos = 0; pos < s.size();) {
    char32_t c = utf8::next(s, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case 0x85: out += "\\N"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
          out += fill("\\x{}", "0123456789ABCDEF"[c >> 4]);
          out += "0123456789ABCDEF"[c & 0xF];
        } else if (c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
          out += c == 0xFEFF ? "\\uFEFF" : c == 0xFFFE ? "\\uFFFE" : "\\uFFFF";
        } else {
          utf8::append(out, c);
        }
    }
  }
  out += '"';
}

namespace {

void scalar(std::string& out, std::string_view s) {
  if (can_be_plain(s)) {
    out += s;
  } else {
    append_quoted(out, s);
  }
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// "<key>:", or for a longer key the explicit form "? <key>" with the ":" on the next line.
void key(std::string& out, int level, std::string_view k) {
  indent(out, level);
  std::size_t at = out.size();
  scalar(out, k);
  std::string_view written = std::string_view(out).substr(at);
  if (written.size() > kImplicitKeyChars && utf8::count_chars(written) > kImplicitKeyChars) {
    out.insert(at, "? ");
    out += '\n';
    indent(out, level);
  }
  out += ':';
}

void string_field(std::string& out, int level, std::string_view k, std::string_view v) {
  key(out, level, k);
  out += ' ';
  scalar(out, v);
  out += '\n';
}

void optional_field(std::string& out, int level, std::string_view k, const std::optional<std::string>& v) {
  if (v) string_field(out, level, k, *v);
}

// The number and the line's end.
void number_line(std::string& out, std::uint64_t v) {
  char buf[24];
  char* end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
  *end++ = '\n';
  out.append(buf, end);
}

void list(std::string& out, int level, std::string_view k, const std::vector<std::string>& items) {
  key(out, level, k);
  if (items.empty()) {
    out += " []\n";
    return;
  }
  out += '\n';
  for (const std::string& item : items) {
    indent(out, level);
    out += "- ";
    scalar(out, item);
    out += '\n';
  }
}

// "    <name>: " for the fixed field names of a node, which are plain and short: written as they
// stand, without the scalar tests every one of a large record's hundreds of thousands would cost.
template <std::size_t N>
void field_key(std::string& out, const char (&name)[N]) {
  out.append("    ", 4);
  out.append(name, N - 1);
  out.append(": ", 2);
}

void node_meta(std::string& out, const NodeMeta& n) {
  field_key(out, "path");
  scalar(out, n.path);
  out += '\n';
  field_key(out, "kind");
  if (n.kind.known()) {
    out += n.kind.word();  // "file" or "folder", plain as they stand
  } else {
    scalar(out, n.kind.word());
  }
  out += '\n';
  if (n.sha256) {
    // A digest's digits go straight into the text, with no string of their own per card.
    field_key(out, "sha256");
    std::size_t at = out.size();
    n.sha256->append_text(out);
    if (!can_be_plain(std::string_view(out).substr(at))) {
      std::string digits = out.substr(at);
      out.resize(at);
      append_quoted(out, digits);
    }
    out += '\n';
  }
  if (n.bytes) {
    field_key(out, "bytes");
    number_line(out, *n.bytes);
  }
  if (n.mtime) {
    field_key(out, "mtime");
    number_line(out, *n.mtime);
  }
  if (n.chars) {
    if (n.chars->is_unreadable()) {
      out += "    chars: unreadable\n";
    } else {
      field_key(out, "chars");
      number_line(out, n.chars->count());
    }
  }
  optional_field(out, 2, "title", n.title);
  optional_field(out, 2, "status", n.status);
  if (!n.tags.empty()) list(out, 2, "tags", n.tags);
  if (n.lost) out += "    lost: true\n";
  if (n.combined_from) {
    out += "    组合自:\n";
    list(out, 3, "回收站条目", n.combined_from->trashed_entries);
    string_field(out, 3, "组合时指纹", n.combined_from->fingerprint_at_combine);
  }
}

using NodeIt = NodeMap::const_iterator;
using OrderIt = std::map<std::string, std::vector<std::string>>::const_iterator;

void append_nodes(std::string& out, NodeIt begin, NodeIt end) {
  for (NodeIt it = begin; it != end; ++it) {
    key(out, 1, it->first);
    out += '\n';
    node_meta(out, it->second);
  }
}

// The text of the record's child lists [begin, end).
void append_order(std::string& out, OrderIt begin, OrderIt end) {
  for (OrderIt it = begin; it != end; ++it) list(out, 1, it->first, it->second);
}

// The record's text is made in parts of some tens of kilobytes: small enough that the few strings
// that carry them stay in the cache between making a part and writing it, and that they are few
// pages to map; large enough that handing them over costs little. A part is a run of nodes, or a
// run of whole child lists.
constexpr std::size_t kNodesPerPart = 256;
constexpr std::size_t kChildLinesPerPart = 2048;

struct Part {
  bool of_nodes;
  NodeIt nodes_begin, nodes_end;
  OrderIt order_begin, order_end;
};

std::vector<Part> parts_of(const TreeFile& tree) {
  std::vector<Part> parts;
  std::size_t k = 0;
  for (NodeIt it = tree.nodes.begin(); it != tree.nodes.end(); ++it, ++k) {
    if (k % kNodesPerPart == 0) {
      if (!parts.empty()) parts.back().nodes_end = it;
      parts.push_back({true, it, tree.nodes.end(), {}, {}});
    }
  }
  // The order's head and the work root belong to its first and last parts, so it has one even
  // when it is empty.
  parts.push_back({false, {}, {}, tree.order.begin(), tree.order.end()});
  std::size_t lines = 0;
  for (OrderIt it = tree.order.begin(); it != tree.order.end(); ++it) {
    if (lines >= kChildLinesPerPart) {
      parts.back().order_end = it;
      parts.push_back({false, {}, {}, it, tree.order.end()});
      lines = 0;
    }
    lines += it->second.size() + 1;
  }
  return parts;
}

}  // namespace

Status yaml_stream(const TreeFile& tree, const std::function<Status(std::string_view)>& take) {
  const std::vector<Part> parts = parts_of(tree);
  // Each part's text depends on its own nodes or lists only, so a large record's parts are made
  // beside their writing; a small one's are not worth a thread. Taking a part (hashing and writing
  // it) is done one part at a time and costs about a third of making it, so four threads keep it
  // busy: with 100,000 nodes two left it waiting, and eight took more CPU time and no less wall
  // time.
  constexpr std::size_t kMostThreads = 4;
  const std::size_t threads =
      tree.nodes.size() < 4 * kNodesPerPart ? 1 : std::min(tessomar_common::usable_cores(), kMostThreads);
  return tessomar_common::make_in_order(
      parts.size(), threads,
      [&](std::size_t i, std::string& text) {
        const Part& part = parts[i];
        if (i == 0) text += tree.nodes.empty() ? "nodes: {}\n" : "nodes:\n";
        if (part.of_nodes) {
          append_nodes(text, part.nodes_begin, part.nodes_end);
          return;
        }
        if (part.order_begin == tree.order.begin()) text += tree.order.empty() ? "order: {}\n" : "order:\n";
        append_order(text, part.order_begin, part.order_end);
        if (i + 1 == parts.size()) optional_field(text, 0, "work_root", tree.work_root);
      },
      take);
}

std::string yaml_text(const TreeFile& tree) {
  std::string out;
  Status made = yaml_stream(tree, [&out](std::string_view block) {
    out += block;
    return Status();
  });
  (void)made;  // appending cannot fail
  return out;
}

std::string yaml_text(const ProjectFile& project) {
  std::string out;
  string_field(out, 0, "id", project.id);
  string_field(out, 0, "title", project.title);
  string_field(out, 0, "format", project.format);
  optional_field(out, 0, "author", project.author);
  optional_field(out, 0, "template", project.template_name);
  optional_field(out, 0, "default_card_format", project.default_card_format);
  if (project.ignore_owned) out += fill("ignore_owned: {}\n", *project.ignore_owned);
  return out;
}

}  // namespace tessomar_project::format
