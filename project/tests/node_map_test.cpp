// The nodes of a tree record held in one block in id order: what the reconciliation and the
// readers do to it in bulk, against what a std::map of the same entries would hold.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "project/records.h"

namespace {

using tessomar_project::NodeMap;
using tessomar_project::NodeMeta;

NodeMeta at_path(const std::string& path) { return NodeMeta{.path = path}; }

// The map's ids and paths in its order.
std::vector<std::string> listed(const NodeMap& map) {
  std::vector<std::string> out;
  for (const auto& [id, meta] : map) out.push_back(id + "=" + meta.path);
  return out;
}

TEST(NodeMap, InsertsSortedRunsWhereAMapWould) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    std::vector<std::string> added;  // rising
    std::vector<std::size_t> where;  // per added id, its place afterwards
  };
  const Case cases[] = {
      {"into an empty map", {}, {"a", "b"}, {0, 1}},
      {"between, before and after", {"b", "d"}, {"a", "c", "e"}, {0, 2, 4}},
      {"ids held already stay as they were", {"b", "d"}, {"b", "c"}, {0, 1}},
      {"nothing new", {"a", "b"}, {"b"}, {1}},
      {"all before", {"x", "y"}, {"a", "b"}, {0, 1}},
  };
  for (const Case& c : cases) {
    NodeMap map;
    std::map<std::string, NodeMeta> reference;
    for (const std::string& id : c.stored) {
      map[id] = at_path("old " + id);
      reference[id] = at_path("old " + id);
    }
    std::vector<NodeMap::value_type> run;
    for (const std::string& id : c.added) {
      run.emplace_back(id, at_path("new " + id));
      reference.emplace(id, at_path("new " + id));
    }
    EXPECT_EQ(map.insert_sorted(std::move(run)), c.where) << c.name;
    std::vector<std::string> expected;
    for (const auto& [id, meta] : reference) expected.push_back(id + "=" + meta.path);
    EXPECT_EQ(listed(map), expected) << c.name;
    for (std::size_t k = 0; k < c.added.size(); ++k) EXPECT_EQ(map.begin()[c.where[k]].first, c.added[k]) << c.name;
  }
}

TEST(NodeMap, ReadsLikeAMap) {
  // The first of equal ids is kept, and entries come in id order whatever order they are given in.
  NodeMap map{{"c", at_path("c1")}, {"a", at_path("a")}, {"c", at_path("c2")}};
  EXPECT_EQ(listed(map), (std::vector<std::string>{"a=a", "c=c1"}));
  EXPECT_TRUE(map.contains("a"));
  EXPECT_FALSE(map.contains("b"));
  EXPECT_THROW(map.at("b"), std::out_of_range);
  EXPECT_FALSE(map.emplace("a", at_path("again")).second);
  EXPECT_EQ(map.at("a").path, "a");
  map.insert_or_assign("a", at_path("again"));
  EXPECT_EQ(map.at("a").path, "again");
  map["b"].path = "b";
  EXPECT_EQ(listed(map), (std::vector<std::string>{"a=again", "b=b", "c=c1"}));

  // A merge takes the ids this map lacks and leaves the others where they were.
  NodeMap other{{"b", at_path("other b")}, {"d", at_path("d")}};
  map.merge(other);
  EXPECT_EQ(listed(map), (std::vector<std::string>{"a=again", "b=b", "c=c1", "d=d"}));
  EXPECT_EQ(listed(other), (std::vector<std::string>{"b=other b"}));

  map.erase_positions({0, 2});
  EXPECT_EQ(listed(map), (std::vector<std::string>{"b=b", "d=d"}));
  EXPECT_EQ(map.erase("b"), 1u);
  EXPECT_EQ(map.erase("b"), 0u);
  EXPECT_EQ(listed(map), (std::vector<std::string>{"d=d"}));
}

}  // namespace
