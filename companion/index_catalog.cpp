#include "companion/index_catalog.h"

#include <sys/stat.h>

#include <unordered_set>

#include <nlohmann/json.hpp>

#include "project/project.h"
#include "project/yaml.h"

namespace tessomar_standin::lexical {

using tessomar_common::Result;
namespace project = tessomar_project;

namespace {

std::string stat_key(const fs::path& root, const std::string& rel) {
  Result<fs::path> path = project::abs(root, rel);
  struct stat st{};
  if (!path || ::lstat(path->c_str(), &st) != 0) return "absent";
  return "stat:" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

Place place_below(const Place& parent, std::string title, const std::string& id) {
  Place p = parent;
  p.titles.push_back(std::move(title));
  p.ids.push_back(id);
  p.titles_json = nlohmann::json(p.titles).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  p.ids_text += id + "\x1f";
  return p;
}

struct Walker {
  const fs::path& root;
  const project::TreeFile& tree;
  Catalog out;
  std::unordered_set<std::string> seen;

  void walk(const std::string& parent, std::size_t place) {
    auto kids = tree.order.find(parent);
    if (kids == tree.order.end()) return;
    for (const std::string& id : kids->second) {
      // A record edited into a loop or listing a node twice must not repeat or recurse forever.
      if (!seen.insert(id).second) continue;
      auto node = tree.nodes.find(id);
      if (node == tree.nodes.end() || node->second.lost) continue;
      const project::NodeMeta& meta = node->second;
      const bool is_folder = meta.kind == tessomar_project::NodeKind::folder;
      std::string title = project::tree::display_title(&meta, meta.path, is_folder);
      if (is_folder) {
        out.folders.insert(id);
        out.places.push_back(place_below(out.places[place], std::move(title), id));
        walk(id, out.places.size() - 1);
        continue;
      }
      std::string key = meta.sha256 ? *meta.sha256 : stat_key(root, meta.path);
      out.cards.push_back(CatalogCard{id, meta.path, std::move(title), place, std::move(key)});
    }
  }
};

}  // namespace

Result<Catalog> read_catalog(const fs::path& root) {
  auto read = project::format::read_yaml_present_with_raw(project::tree_yaml(root));
  if (!read) return std::move(read).error();
  if (!*read) return Catalog{};
  Walker w{root, (*read)->first, {}, {}};
  w.out.places.push_back(Place{{}, {}, "[]", "\x1f"});
  w.walk(project::kRootId, 0);
  return std::move(w.out);
}

std::optional<std::string> tree_stamp(const fs::path& root) {
  struct stat st{};
  if (::stat(project::tree_yaml(root).c_str(), &st) != 0) return std::nullopt;
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

}  // namespace tessomar_standin::lexical
