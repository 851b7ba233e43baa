#pragma once
// A project on a private temporary folder for the tree-operation tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/tests/support.h"
#include "project/errors.h"
#include "project/project.h"
#include "project/yaml.h"

namespace tsm_test {

class TreeFixture : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return t.path() / "书"; }
  std::filesystem::path tree_path() const { return tessomar_project::tree_yaml(root()); }

  // The scaffold, then the given files (relative path -> content; a path ending in "/" is a folder).
  void make_project(std::initializer_list<std::pair<std::string, std::string>> files = {}) {
    ASSERT_TRUE(tessomar_project::Project::write_scaffold(root(), "书"));
    for (const auto& [rel, content] : files) {
      if (rel.ends_with('/')) {
        std::filesystem::create_directories(root() / rel);
      } else {
        write_file(root() / rel, content);
      }
    }
  }

  tessomar_project::Project open(bool read_only = false) {
    auto p = tessomar_project::Project::open_impl(root(), read_only);
    EXPECT_TRUE(p) << (p ? "" : p.error().to_string());
    return std::move(p).value();
  }

  static std::string id_at(const tessomar_project::Project& p, std::string_view rel) {
    for (const auto& [id, r] : p.built().resolved)
      if (r.rel == rel) return std::string(id);
    return {};
  }
  static std::string rel_of(const tessomar_project::Project& p, const std::string& id) {
    auto r = p.built().resolved.find(id);
    return r == p.built().resolved.end() ? std::string() : r->second.rel;
  }
  static std::vector<std::string> kids(const tessomar_project::Project& p, const std::string& parent = "_root") {
    auto it = p.tree().order.find(parent);
    return it == p.tree().order.end() ? std::vector<std::string>{} : it->second;
  }
  // The relative paths of a folder's children in order.
  static std::vector<std::string> kid_rels(const tessomar_project::Project& p, const std::string& parent = "_root") {
    std::vector<std::string> out;
    for (const std::string& id : kids(p, parent)) out.push_back(rel_of(p, id));
    return out;
  }

  // The record as tree.yaml holds it now; it must parse.
  tessomar_project::TreeFile stored() const {
    auto r = tessomar_project::format::parse_tree_yaml(read_file(tree_path()));
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    return r ? *r : tessomar_project::TreeFile{};
  }

  // Rewrites tree.yaml behind the handle's back, as another writer would.
  void touch_tree_yaml() { write_file(tree_path(), read_file(tree_path()) + "# 别处改过\n"); }

  TempDir t;
  EnvScope env{{"HOME", t.path().string()}, {"TESSOMAR_ROOT", (t.path() / "data").string()}};
};

}  // namespace tsm_test
