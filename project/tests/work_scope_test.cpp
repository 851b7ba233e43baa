// Which cards a book takes: the whole project, the work folder, or a chosen node.

#include "project/work_scope.h"

#include <gtest/gtest.h>

namespace {

using tessomar_project::NodeKind;
using tessomar_project::model::Card;

Card node(std::string id, unsigned depth, NodeKind kind = NodeKind::file) {
  Card c;
  c.id = std::move(id);
  c.depth = depth;
  c.kind = kind;
  return c;
}

// In tree order: a folder "w" holding "a" and a folder "f" (holding "b"), then "c" at the top.
std::vector<Card> tree() {
  return {node("w", 0, NodeKind::folder), node("a", 1), node("f", 1, NodeKind::folder), node("b", 2), node("c", 0)};
}

TEST(WorkScope, TakesTheChosenNodeElseTheWorkElseEverything) {
  struct Case {
    std::optional<std::string> work_root;
    std::optional<std::string> scope;
    std::vector<std::pair<std::string, unsigned>> taken;  // (id, relative depth)
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {{"w", 0}, {"a", 1}, {"f", 1}, {"b", 2}, {"c", 0}}},
      {"w", std::nullopt, {{"a", 0}, {"f", 0}, {"b", 1}}},
      {"gone", std::nullopt, {{"w", 0}, {"a", 1}, {"f", 1}, {"b", 2}, {"c", 0}}},
      {"w", "f", {{"b", 0}}},
      {"w", "c", {{"c", 0}}},
      {std::nullopt, "a", {{"a", 0}}},
  };
  for (const Case& c : cases) {
    auto got = tessomar_project::cards_in_scope(tree(), c.work_root, c.scope);
    ASSERT_TRUE(got) << c.work_root.value_or("-") << " " << c.scope.value_or("-");
    std::vector<std::pair<std::string, unsigned>> ids;
    for (const Card& card : *got) ids.emplace_back(card.id, card.depth);
    EXPECT_EQ(ids, c.taken) << c.work_root.value_or("-") << " " << c.scope.value_or("-");
  }
}

TEST(WorkScope, AChosenNodeThatIsGoneIsRefused) {
  auto got = tessomar_project::cards_in_scope(tree(), std::nullopt, std::string("gone"));
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().to_string().find("gone"), std::string::npos);
}

}  // namespace
