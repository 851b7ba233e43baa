#include "companion/index_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "project/project.h"
#include "project/yaml.h"

namespace tessomar_standin::lexical {

using tessomar_common::Result;
namespace project = tessomar_project;

namespace {

constexpr std::string_view kFieldIndent = "    ";
constexpr std::string_view kFingerprintFields[] = {"sha256: ", "bytes: ", "mtime: ", "chars: "};

bool is_hex_digest(std::string_view v) {
  return v.size() == 64 && v.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The fingerprint field a line of a node holds ("sha256: ", ...), empty for any other line.
std::string_view fingerprint_field(std::string_view line) {
  if (!line.starts_with(kFieldIndent)) return {};
  line.remove_prefix(kFieldIndent.size());
  for (std::string_view f : kFingerprintFields) {
    if (line.starts_with(f)) return f;
  }
  return {};
}

// The id of the node whose field starts at `line_start` in `text`: the nearest line above it
// indented by less than a field, which must be a plain `  <id>:`.
std::optional<std::string> node_of(std::string_view text, std::size_t line_start) {
  for (std::size_t end = line_start; end > 0;) {
    const std::size_t nl = end >= 2 ? text.rfind('\n', end - 2) : std::string_view::npos;
    const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    const std::string_view line = text.substr(start, end - 1 - start);
    end = start;
    if (line.starts_with(kFieldIndent)) continue;
    if (line.size() < 4 || !line.starts_with("  ") || line[2] == ' ' || line.back() != ':') return std::nullopt;
    std::string_view id = line.substr(2, line.size() - 3);
    if (id.find_first_not_of("0123456789abcdefABCDEF-") != std::string_view::npos) return std::nullopt;
    return std::string(id);
  }
  return std::nullopt;
}

Place place_below(const Place& parent, std::string title, const std::string& id) {
  Place p = parent;
  p.titles.push_back(std::move(title));
  p.ids.push_back(id);
  p.titles_json = nlohmann::json(p.titles).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  p.ids_text += id + "\x1f";
  return p;
}

// The place of a folder's own text: shown under the folders above it, and inside the folder's scope.
Place own_text_place(const Place& parent, const std::string& id) {
  Place p = parent;
  p.ids.push_back(id);
  p.ids_text += id + "\x1f";
  return p;
}

// Walks the record it owns, moving the cards' strings out of it instead of copying them.
struct Walker {
  const fs::path& root;
  project::TreeFile& tree;
  Catalog out;
  std::unordered_set<std::string_view> seen;  // keys of tree.nodes
  // The paths of the cards so far (views of `out.cards`, laid out once): a record naming one file
  // under two ids gives it one card only.
  std::unordered_set<std::string_view> taken;

  // Whether a card may be read at `rel`: not where the project's walk never lists one (a record
  // edited by hand may name the project's own records), and not where a card is already.
  bool fits(std::string_view rel) const { return project::walk::walkable_rel(rel) && !taken.contains(rel); }
  void add(CatalogCard card) {
    out.cards.push_back(std::move(card));
    taken.insert(out.cards.back().rel);
  }

  void walk(const std::string& parent, std::size_t place) {
    auto kids = tree.order.find(parent);
    if (kids == tree.order.end()) return;
    for (std::string& id : kids->second) {
      auto node = tree.nodes.find(id);
      if (node == tree.nodes.end() || node->second.lost) continue;
      // A record edited into a loop or listing a node twice must not repeat or recurse forever.
      if (!seen.insert(node->first).second) continue;
      project::NodeMeta& meta = node->second;
      const bool is_folder = meta.kind == tessomar_project::NodeKind::folder;
      std::string title = project::tree::display_title(&meta, meta.path, is_folder);
      if (is_folder) {
        // The folder's own text, `_.md`, is searched as the folder's, before what it holds.
        std::string body = meta.path + "/_.md";
        if (!fits(body)) continue;
        out.folders.insert(id);
        out.places.push_back(own_text_place(out.places[place], id));
        std::string key = stat_key(root, body);
        add(CatalogCard{id, std::move(body), title, out.places.size() - 1, std::move(key)});
        out.places.push_back(place_below(out.places[place], std::move(title), id));
        walk(node->first, out.places.size() - 1);
        continue;
      }
      if (!fits(meta.path)) continue;
      std::string key = meta.sha256 ? meta.sha256->text() : stat_key(root, meta.path);
      add(CatalogCard{std::move(id), std::move(meta.path), std::move(title), place, std::move(key)});
    }
  }
};

}  // namespace

Result<Catalog> read_catalog(const fs::path& root) {
  auto read = project::format::read_yaml_present_with_raw(project::tree_yaml(root));
  if (!read) return std::move(read).error();
  if (!*read) return Catalog{};
  Walker w{root, (*read)->first, {}, {}, {}};
  w.out.tree_text = std::move((*read)->second);
  // Laid out once: growing the list moves every card to fresh pages, each costing a fault.
  w.out.cards.reserve(w.tree.nodes.size());
  w.seen.reserve(w.tree.nodes.size());
  w.taken.reserve(w.tree.nodes.size());
  w.out.places.push_back(Place{{}, {}, "[]", "\x1f"});
  w.walk(project::kRootId, 0);
  return std::move(w.out);
}

std::string stat_key(const fs::path& root, const std::string& rel) {
  Result<fs::path> path = project::abs(root, rel);
  struct stat st{};
  if (!path || ::lstat(path->c_str(), &st) != 0) return "absent";
  return "stat:" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

std::optional<std::vector<Rekeyed>> fingerprint_changes(std::string_view before, std::string_view after) {
  if (!before.starts_with("nodes:\n") || !after.starts_with("nodes:\n")) return std::nullopt;
  // Only the node map holds fields; the order lists after it hold none.
  const std::size_t order = after.find("\norder:");
  std::vector<Rekeyed> out;
  std::size_t b = 0, a = 0;
  for (;;) {
    // The first difference from here on; everything before it is the same in both texts.
    const std::size_t rest = std::min(before.size() - b, after.size() - a);
    constexpr std::size_t kBlock = 4096;
    std::size_t same = 0;
    while (same + kBlock <= rest && std::memcmp(before.data() + b + same, after.data() + a + same, kBlock) == 0) same += kBlock;
    while (same < rest && before[b + same] == after[a + same]) ++same;
    if (same == rest) {
      if (before.size() - b == after.size() - a) return out;
      return std::nullopt;
    }
    // The line holding the difference starts at the same place in both.
    const std::size_t nl = same > 0 ? before.rfind('\n', b + same - 1) : std::string_view::npos;
    const std::size_t into = nl == std::string_view::npos || nl < b ? 0 : nl + 1 - b;
    const std::size_t before_end = before.find('\n', b + same), after_end = after.find('\n', a + same);
    if (before_end == std::string_view::npos || after_end == std::string_view::npos || a + into > order) return std::nullopt;
    const std::string_view old_line = before.substr(b + into, before_end - (b + into));
    const std::string_view new_line = after.substr(a + into, after_end - (a + into));
    const std::string_view field = fingerprint_field(new_line);
    if (field.empty() || fingerprint_field(old_line) != field) return std::nullopt;
    if (field == kFingerprintFields[0]) {
      const std::string_view digest = new_line.substr(kFieldIndent.size() + field.size());
      std::optional<std::string> id = node_of(after, a + into);
      if (!is_hex_digest(digest) || !id) return std::nullopt;
      out.push_back(Rekeyed{std::move(*id), std::string(digest)});
    }
    b = before_end + 1;
    a = after_end + 1;
  }
}

std::optional<std::string> file_stamp(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

std::optional<std::string> content_stamp(int dir, const char* name) {
  struct stat st{};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec);
}

std::optional<std::string> tree_stamp(const fs::path& root) { return file_stamp(project::tree_yaml(root)); }

}  // namespace tessomar_standin::lexical
