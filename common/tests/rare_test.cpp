// The out-of-line optional: it must read, compare and copy as std::optional does, since records
// that hold it are compared and copied as plain values.

#include "common/rare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessomar_common::Rare;

TEST(Rare, BehavesAsAnOptional) {
  Rare<std::string> none;
  Rare<std::string> empty = std::string();
  Rare<std::string> word = "字";
  EXPECT_FALSE(none);
  EXPECT_EQ(none, std::nullopt);
  // An empty value is a value: it differs from none.
  EXPECT_TRUE(empty);
  EXPECT_NE(empty, none);
  EXPECT_EQ(word, "字");
  EXPECT_NE(word, "别");
  EXPECT_EQ(word.value_or("-"), "字");
  EXPECT_EQ(none.value_or("-"), "-");
  EXPECT_EQ(std::optional<std::string>(word), std::optional<std::string>("字"));
  EXPECT_EQ(Rare<std::string>(std::optional<std::string>()), none);
  EXPECT_THROW((void)none.value(), std::bad_optional_access);

  // Copies are deep: changing one leaves the other.
  Rare<std::vector<std::string>> list = std::vector<std::string>{"a"};
  Rare<std::vector<std::string>> copy = list;
  copy->push_back("b");
  EXPECT_EQ(list->size(), 1u);
  list = copy;
  EXPECT_EQ(list, copy);
  copy.reset();
  EXPECT_EQ(list->size(), 2u);
  list = std::nullopt;
  EXPECT_FALSE(list);
}

}  // namespace
