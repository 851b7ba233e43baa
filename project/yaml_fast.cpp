// A fast reader for tree.yaml files in exactly the layout yaml_text writes, which is what both the
// application and the companion leave on disk. Opening a large project is dominated by reading its
// tree record, and the general reader spends most of that time in libyaml's event machinery.
//
// The fast reader is a plain line scanner that accepts only what yaml_text would write, checked
// while it reads: every scalar plain exactly when the writer writes it plain and otherwise in the
// writer's quoted form, fields in the record's order with the required ones present, map keys in
// strictly increasing byte order, numbers in their shortest decimal form, and the writer's forms
// of empty maps and lists. Since the general reader reads yaml_text's output back to the same
// record, any accepted text gives exactly what the general reader would give; every other text
// (comments, other quoting, unknown or repeated keys, another order, damage) is left to the
// general reader.

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "common/parallel.h"
#include "common/prefault.h"
#include "common/utf8.h"
#include "project/yaml.h"
#include "project/yaml_fast.h"

namespace tessomar_project::format {

namespace utf8 = tessomar_common::utf8;

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  // One entry of the nodes map: "<id>:" and the node's fields.
  bool node_entry(std::string& id, NodeMeta& meta) { return starts_entry(1) && key_line(1, id) && node_meta(meta); }

  // One entry of the order map: a parent id and its child list.
  bool order_entry(std::string& parent, std::vector<std::string>& kids) {
    return starts_entry(1) && list_field(1, parent, kids, true);
  }

  // The last line, "work_root: <id>", when it is there.
  bool work_root(std::optional<std::string>& out) {
    if (!rest_.starts_with("work_root: ")) return true;
    rest_.remove_prefix(11);
    std::string v;
    if (!value_line(v)) return false;
    out = std::move(v);
    return true;
  }

  bool done() const { return rest_.empty(); }

 private:
  bool eat_line(std::string_view line) {
    if (rest_.size() <= line.size() || !rest_.starts_with(line) || rest_[line.size()] != '\n') return false;
    rest_.remove_prefix(line.size() + 1);
    return true;
  }

  // Whether the next line is indented exactly `level` steps and starts something there.
  bool starts_entry(int level) const {
    std::size_t n = static_cast<std::size_t>(level) * 2;
    return rest_.size() > n && rest_.substr(0, n) == std::string_view("        ", n) && rest_[n] != ' ' &&
           rest_[n] != '-';
  }

  bool eat_indent(int level) {
    std::size_t n = static_cast<std::size_t>(level) * 2;
    if (rest_.size() <= n || rest_.substr(0, n) != std::string_view("        ", n) || rest_[n] == ' ') return false;
    rest_.remove_prefix(n);
    return true;
  }

  // A scalar up to the ':' of a key or the end of a value's line, plain or double-quoted, in the
  // form the writer gives that string.
  bool scalar(std::string& out, bool is_key) {
    if (!rest_.empty() && rest_[0] == '"') {
      std::string_view from = rest_;
      if (!quoted(out) || can_be_plain(out)) return false;
      std::string_view written = from.substr(0, from.size() - rest_.size());
      std::string again;
      append_quoted(again, out);
      return again == written;
    }
    std::size_t end = is_key ? rest_.find(':') : rest_.find('\n');
    if (end == std::string_view::npos || end == 0) return false;
    out.assign(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return can_be_plain(out);
  }

  bool quoted(std::string& out) {
    rest_.remove_prefix(1);
    for (;;) {
      std::size_t stop = rest_.find_first_of("\"\\\n");
      if (stop == std::string_view::npos || rest_[stop] == '\n') return false;
      out.append(rest_.substr(0, stop));
      char c = rest_[stop];
      rest_.remove_prefix(stop + 1);
      if (c == '"') return true;
      if (rest_.empty()) return false;
      char e = rest_[0];
      rest_.remove_prefix(1);
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '0': out += '\0'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'N': utf8::append(out, 0x85); break;
        case 'L': utf8::append(out, 0x2028); break;
        case 'P': utf8::append(out, 0x2029); break;
        case 'x':
        case 'u': {
          std::size_t n = e == 'x' ? 2 : 4;
          unsigned v = 0;
          if (rest_.size() < n) return false;
          auto [p, ec] = std::from_chars(rest_.data(), rest_.data() + n, v, 16);
          if (ec != std::errc() || p != rest_.data() + n) return false;
          utf8::append(out, static_cast<char32_t>(v));
          rest_.remove_prefix(n);
          break;
        }
        default:
          return false;
      }
    }
  }

  // "<indent><key>" up to its ":", or the explicit form "<indent>? <key>\n<indent>" that the writer
  // gives exactly the keys written longer than kImplicitKeyChars characters.
  bool map_key(int level, std::string& key) {
    if (!eat_indent(level)) return false;
    bool explicit_form = rest_.starts_with("? ");
    if (explicit_form) rest_.remove_prefix(2);
    std::string_view from = rest_;
    if (!scalar(key, !explicit_form)) return false;
    std::string_view written = from.substr(0, from.size() - rest_.size());
    bool long_key = written.size() > kImplicitKeyChars && utf8::count_chars(written) > kImplicitKeyChars;
    if (long_key != explicit_form) return false;
    return !explicit_form || (eat_line("") && eat_indent(level));
  }

  // "<indent><key>:\n"
  bool key_line(int level, std::string& key) { return map_key(level, key) && eat_line(":"); }

  // The rest of a "key: value" line.
  bool value_line(std::string& v) { return scalar(v, false) && eat_line(""); }

  bool number_line(std::uint64_t& v) {
    std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos || (end > 1 && rest_[0] == '0')) return false;
    auto [p, ec] = std::from_chars(rest_.data(), rest_.data() + end, v);
    if (ec != std::errc() || p != rest_.data() + end) return false;
    rest_.remove_prefix(end + 1);
    return true;
  }

  // "<indent><key>: []\n" (when `may_be_empty`) or "<indent><key>:\n" followed by at least one
  // "<indent>- item\n" line.
  bool list_field(int level, std::string& key, std::vector<std::string>& items, bool may_be_empty) {
    if (!map_key(level, key)) return false;
    if (eat_line(": []")) return may_be_empty;
    if (!eat_line(":")) return false;
    std::size_t before = items.size();
    std::size_t n = static_cast<std::size_t>(level) * 2;
    auto is_item = [n](std::string_view at) {
      return at.size() > n + 2 && at.substr(0, n) == std::string_view("        ", n) && at.substr(n, 2) == "- ";
    };
    // The list is sized to its items first: grown by doubling, a large project's child lists
    // would hold up to twice their room, and leave behind the rooms they outgrew.
    std::size_t count = 0;
    for (std::string_view ahead = rest_; is_item(ahead); ++count) {
      std::size_t end = ahead.find('\n');
      if (end == std::string_view::npos) break;
      ahead.remove_prefix(end + 1);
    }
    items.reserve(before + count);
    while (is_item(rest_)) {
      rest_.remove_prefix(n + 2);
      std::string item;
      if (!value_line(item)) return false;
      items.push_back(std::move(item));
    }
    return items.size() > before;
  }

  // The fields of a node in the order the writer writes them.
  static constexpr std::string_view kFields[] = {"path",  "kind",   "sha256", "bytes", "mtime", "chars",
                                                 "title", "status", "tags",   "lost",  "组合自"};

  bool node_meta(NodeMeta& m) {
    std::size_t next_field = 0;
    while (starts_entry(2)) {
      std::size_t colon = rest_.find(':');
      if (colon == std::string_view::npos) return false;
      std::string_view key = rest_.substr(4, colon - 4);
      std::size_t field = next_field;
      while (field < std::size(kFields) && kFields[field] != key) ++field;
      // Unknown, repeated or out of order; path and kind are never left out.
      if (field == std::size(kFields) || (next_field < 2 && field != next_field)) return false;
      next_field = field + 1;
      if (key == "tags") {
        std::string k;
        if (!list_field(2, k, m.tags, false)) return false;
        continue;
      }
      if (key == "组合自") {
        rest_.remove_prefix(colon + 1);
        if (!eat_line("")) return false;
        CombineOrigin src;
        std::string k;
        if (!list_field(3, k, src.trashed_entries, true) || k != "回收站条目") return false;
        if (!eat_indent(3) || !rest_.starts_with("组合时指纹: ")) return false;
        rest_.remove_prefix(std::string_view("组合时指纹: ").size());
        if (!value_line(src.fingerprint_at_combine)) return false;
        m.combined_from = std::move(src);
        continue;
      }
      if (colon + 1 >= rest_.size() || rest_[colon + 1] != ' ') return false;
      rest_.remove_prefix(colon + 2);
      if (key == "path") {
        if (!value_line(m.path)) return false;
      } else if (key == "kind") {
        std::string word;
        if (!value_line(word)) return false;
        m.kind = RecordedKind::from_word(word);
      } else if (key == "sha256") {
        // A digest goes straight to its bytes, with no string in between.
        std::string_view line = rest_.substr(0, rest_.find('\n'));
        if (line.size() < rest_.size() && Fingerprint::is_hex_digest(line) && can_be_plain(line)) {
          m.sha256.emplace(line);
          rest_.remove_prefix(line.size() + 1);
        } else {
          std::string v;
          if (!value_line(v)) return false;
          m.sha256.emplace(v);
        }
      } else if (key == "title" || key == "status") {
        std::string v;
        if (!value_line(v)) return false;
        (key == "title" ? m.title : m.status) = std::move(v);
      } else if (key == "bytes" || key == "mtime") {
        std::uint64_t v = 0;
        if (!number_line(v)) return false;
        (key == "bytes" ? m.bytes : m.mtime) = v;
      } else if (key == "chars") {
        std::uint64_t v = 0;
        if (eat_line("unreadable")) {
          m.chars = CharCount::unreadable();
        } else if (number_line(v)) {
          m.chars = CharCount::of(v);
        } else {
          return false;
        }
      } else if (key == "lost") {
        if (!eat_line("true")) return false;
        m.lost = true;
      } else {
        return false;
      }
    }
    return next_field >= 2;
  }

  std::string_view rest_;
};

// Whether a line starting at `at` opens an entry of a top-level map: two spaces, then a key. The
// line ":" that closes a long key written in the explicit form is not one.
bool opens_entry(std::string_view text, std::size_t at) {
  return text.size() > at + 2 && text[at] == ' ' && text[at + 1] == ' ' && text[at + 2] != ' ' &&
         text[at + 2] != '-' && text[at + 2] != ':';
}

// The entry lines of a top-level map cut into about `pieces` parts, each starting at an entry.
// Every line inside an entry is indented further, so a reader of the whole text is at the start
// of an entry exactly where a part starts.
std::vector<std::string_view> split_entries(std::string_view body, std::size_t pieces) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  for (std::size_t k = 1; k < pieces && begin < body.size(); ++k) {
    std::size_t at = std::max(begin + 1, body.size() * k / pieces);
    for (at = body.find('\n', at - 1); at != std::string_view::npos && !opens_entry(body, at + 1);)
      at = body.find('\n', at + 1);
    if (at == std::string_view::npos) break;
    out.push_back(body.substr(begin, at + 1 - begin));
    begin = at + 1;
  }
  out.push_back(body.substr(begin));
  return out;
}

// The number of entries in a part of a top-level map's entry lines (split_entries): the lines
// that open one, the first line included.
std::size_t entries_in(std::string_view part) {
  std::size_t count = opens_entry(part, 0) ? 1 : 0;
  for (std::size_t at = part.find('\n'); at != std::string_view::npos; at = part.find('\n', at + 1))
    if (opens_entry(part, at + 1)) ++count;
  return count;
}

// Reads the entry lines `body` of a top-level map into `out` with `entry`, part by part on the
// pool: each part fills a map of its own, whose nodes are then moved over without a copy, so the
// records are built (and their memory first touched) on all threads at once. Keys must rise
// strictly through the whole map. With `release` the pages of each part are handed back once it
// is read, whatever the outcome: `body` lies in a text its owner gives up.
template <class Value, class Entry>
bool read_map(std::string_view body, std::size_t pieces, bool release, std::map<std::string, Value, std::less<>>& out,
              Entry entry) {
  std::vector<std::string_view> parts = split_entries(body, pieces);
  std::vector<std::map<std::string, Value, std::less<>>> maps(parts.size());
  std::vector<char> ok(parts.size(), 0);
  auto read_part = [&](std::size_t k) {
    if (!utf8::is_valid(parts[k])) return false;
    Scanner scan(parts[k]);
    std::map<std::string, Value, std::less<>>& map = maps[k];
    while (!scan.done()) {
      std::string key;
      Value value{};
      if (!entry(scan, key, value)) return false;
      if (!map.empty() && !(map.rbegin()->first < key)) return false;
      map.emplace_hint(map.end(), std::move(key), std::move(value));
    }
    return !map.empty();
  };
  tessomar_common::parallel_for(parts.size(), tessomar_common::usable_cores(), [&](std::size_t k) {
    // A part's records take somewhat less than twice its text.
    tessomar_common::warm_heap(parts[k].size() * 2);
    ok[k] = read_part(k);
    if (release) tessomar_common::release_pages(const_cast<char*>(parts[k].data()), parts[k].size());
  });
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!ok[k] || (!out.empty() && !(out.rbegin()->first < maps[k].begin()->first))) return false;
    while (!maps[k].empty()) out.insert(out.end(), maps[k].extract(maps[k].begin()));
  }
  return true;
}

// Reads the nodes map's entry lines `body` into `out`, part by part on the pool, into one block
// made to the number of entries the lines open: each record is read straight into its place, so
// no record is moved or allocated on its own, and the text of a part is read (and its records'
// texts first touched) on all threads at once. Ids must rise strictly through the whole map. With
// `release` the pages of each part are handed back once it is read, whatever the outcome: `body`
// lies in a text its owner gives up.
bool read_nodes(std::string_view body, std::size_t pieces, bool release, NodeMap& out) {
  std::vector<std::string_view> parts = split_entries(body, pieces);
  std::vector<std::size_t> first(parts.size() + 1, 0);  // part k's entries are [first[k], first[k + 1])
  tessomar_common::parallel_for(parts.size(), tessomar_common::usable_cores(),
                                [&](std::size_t k) { first[k + 1] = entries_in(parts[k]); });
  for (std::size_t k = 0; k < parts.size(); ++k) first[k + 1] += first[k];
  std::vector<NodeMap::value_type> block(first.back());
  std::vector<char> ok(parts.size(), 0);
  auto read_part = [&](std::size_t k) {
    if (first[k + 1] == first[k] || !utf8::is_valid(parts[k])) return false;
    Scanner scan(parts[k]);
    for (std::size_t at = first[k]; at < first[k + 1]; ++at) {
      if (scan.done() || !scan.node_entry(block[at].first, block[at].second)) return false;
      if (at > first[k] && !(block[at - 1].first < block[at].first)) return false;
    }
    return scan.done();
  };
  tessomar_common::parallel_for(parts.size(), tessomar_common::usable_cores(), [&](std::size_t k) {
    // The texts of a part's records (ids and paths, mostly) take somewhat under half its text.
    tessomar_common::warm_heap(parts[k].size() / 2);
    ok[k] = read_part(k);
    if (release) tessomar_common::release_pages(const_cast<char*>(parts[k].data()), parts[k].size());
  });
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (!ok[k] || (k > 0 && !(block[first[k] - 1].first < block[first[k]].first))) return false;
  out.assign_sorted(std::move(block));
  return true;
}

// The pool hands out parts in batches of 16, so a text is cut into parts this small to give every
// thread a batch; one below two batches' worth is read on the calling thread alone.
constexpr std::size_t kBytesPerPiece = 64 * 1024;
constexpr std::size_t kPiecesPerThread = 16;

// The pieces a text of this size is read in.
std::size_t pieces_for(std::size_t bytes) {
  return std::min(bytes / kBytesPerPiece + 1, kPiecesPerThread * tessomar_common::usable_cores());
}

std::optional<TreeFile> parse(std::string_view text, std::size_t pieces, bool release) {
  TreeFile out;
  auto section = [&](std::string_view empty_line, std::string_view head, std::string_view next) {
    std::string_view body;
    if (text.starts_with(empty_line)) {
      text.remove_prefix(empty_line.size());
      return std::optional(body);
    }
    if (!text.starts_with(head)) return std::optional<std::string_view>();
    text.remove_prefix(head.size());
    std::size_t end = text.find(next);
    body = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(body.size());
    return body.empty() ? std::optional<std::string_view>() : std::optional(body);
  };
  std::optional<std::string_view> nodes = section("nodes: {}\n", "nodes:\n", "\norder:");
  if (!nodes) return std::nullopt;
  if (!nodes->empty() && !read_nodes(*nodes, pieces, release, out.nodes)) return std::nullopt;
  std::optional<std::string_view> order = section("order: {}\n", "order:\n", "\nwork_root: ");
  if (!order) return std::nullopt;
  auto order_entry = [](Scanner& s, std::string& parent, std::vector<std::string>& kids) {
    return s.order_entry(parent, kids);
  };
  if (!order->empty() && !read_map(*order, pieces, release, out.order, order_entry)) return std::nullopt;
  if (!utf8::is_valid(text)) return std::nullopt;
  Scanner rest(text);
  if (!rest.work_root(out.work_root) || !rest.done()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<TreeFile> parse_tree_yaml_canonical(std::string_view text, std::size_t pieces) {
  return parse(text, pieces, false);
}

std::optional<TreeFile> parse_tree_yaml_canonical(std::string_view text) {
  return parse(text, pieces_for(text.size()), false);
}

std::optional<TreeFile> parse_tree_yaml_canonical_releasing(std::string& text) {
  return parse(text, pieces_for(text.size()), text.size() >= kReleaseBytes);
}

std::optional<TreeFile> parse_tree_yaml_canonical_mapped(std::string_view text) {
  return parse(text, pieces_for(text.size()), text.size() >= kReleaseBytes);
}

std::optional<TreeFile> parse_tree_yaml_canonical_releasing(std::string& text, std::size_t pieces) {
  return parse(text, pieces, true);
}

}  // namespace tessomar_project::format
