// Writing the metadata records. The text is built by hand in one fixed layout: block mappings with
// two-space indentation, sequences at the level of their key, strings plain when every YAML reader
// (1.1 or 1.2) reads them back as the same string, else double-quoted with escapes.

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "common/fill.h"
#include "common/utf8.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

namespace tessomar_project::format {

namespace utf8 = tessomar_common::utf8;
using tessomar_common::fill;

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
  std::size_t pos = 0;
  char32_t c = 0;
  bool first = true;
  while (pos < s.size()) {
    auto byte = static_cast<unsigned char>(s[pos]);
    if (byte < 0x80) {
      if (!kPlainAscii[byte]) return false;
      c = byte;
      ++pos;
    } else {
      c = utf8::next(s, pos);
      if (!plain_char(c)) return false;
    }
    if (first && utf8::is_white_space(c)) return false;
    first = false;
  }
  return !utf8::is_white_space(c);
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

void number_field(std::string& out, int level, std::string_view k, std::uint64_t v) {
  key(out, level, k);
  char buf[24] = {' '};
  char* end = std::to_chars(buf + 1, buf + sizeof buf - 1, v).ptr;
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

void node_meta(std::string& out, const NodeMeta& n) {
  string_field(out, 2, "path", n.path);
  string_field(out, 2, "kind", n.kind.word());
  if (n.sha256) {
    // A digest's digits go straight into the text, with no string of their own per card.
    key(out, 2, "sha256");
    out += ' ';
    std::size_t at = out.size();
    n.sha256->append_text(out);
    if (!can_be_plain(std::string_view(out).substr(at))) {
      std::string digits = out.substr(at);
      out.resize(at);
      append_quoted(out, digits);
    }
    out += '\n';
  }
  if (n.bytes) number_field(out, 2, "bytes", *n.bytes);
  if (n.mtime) number_field(out, 2, "mtime", *n.mtime);
  if (n.chars) {
    if (n.chars->is_unreadable()) {
      out += "    chars: unreadable\n";
    } else {
      number_field(out, 2, "chars", n.chars->count());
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

}  // namespace

std::string yaml_text(const TreeFile& tree) {
  // Room for the usual record at once: a large project's text grown by doubling would be copied
  // and its pages touched about twice over. Room not written costs no memory.
  constexpr std::size_t kNodeRoom = 384;
  std::string out;
  out.reserve(64 + tree.nodes.size() * kNodeRoom);
  out += tree.nodes.empty() ? "nodes: {}\n" : "nodes:\n";
  for (const auto& [id, node] : tree.nodes) {
    key(out, 1, id);
    out += '\n';
    node_meta(out, node);
  }
  out += tree.order.empty() ? "order: {}\n" : "order:\n";
  for (const auto& [parent, children] : tree.order) list(out, 1, parent, children);
  optional_field(out, 0, "work_root", tree.work_root);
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
