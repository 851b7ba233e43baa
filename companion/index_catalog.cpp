#include "companion/index_catalog.h"

#include <sys/stat.h>

#include <unordered_set>

#include "project/project.h"
#include "project/yaml.h"

namespace tessomar_standin::lexical {

using tessomar_common::Result;
namespace project = tessomar_project;

namespace {

std::string stat_key(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  return "stat:" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

struct Walker {
  const fs::path& root;
  const project::TreeFile& tree;
  Catalog out;
  std::unordered_set<std::string> seen;
  std::vector<std::string> titles;
  std::vector<std::string> ids;

  void walk(const std::string& parent) {
    auto kids = tree.order.find(parent);
    if (kids == tree.order.end()) return;
    for (const std::string& id : kids->second) {
      // A record edited into a loop or listing a node twice must not repeat or recurse forever.
      if (!seen.insert(id).second) continue;
      auto node = tree.nodes.find(id);
      if (node == tree.nodes.end() || node->second.lost) continue;
      const project::NodeMeta& meta = node->second;
      const bool is_folder = meta.kind == "folder";
      std::string title = project::tree::display_title(&meta, meta.path, is_folder);
      if (is_folder) {
        out.folders.insert(id);
        titles.push_back(std::move(title));
        ids.push_back(id);
        walk(id);
        titles.pop_back();
        ids.pop_back();
        continue;
      }
      Result<fs::path> path = project::abs(root, meta.path);
      if (!path) continue;
      CatalogCard card{id, *path, std::move(title), titles, ids, meta.sha256 ? "sha256:" + *meta.sha256 : ""};
      if (card.key.empty()) card.key = stat_key(card.path);
      out.cards.push_back(std::move(card));
    }
  }
};

}  // namespace

Result<Catalog> read_catalog(const fs::path& root) {
  auto read = project::format::read_yaml_present_with_raw(project::tree_yaml(root));
  if (!read) return std::move(read).error();
  if (!*read) return Catalog{};
  Walker w{root, (*read)->first, {}, {}, {}, {}};
  w.walk(project::kRootId);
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
