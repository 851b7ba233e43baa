/*
 * Checks the list helpers behind back, forward and recent navigation on plain string vectors: back
 * grows at its end, recent at its front, both shed their oldest entry at a limit, and going to a
 * different card empties forward.
 */
#include <gtest/gtest.h>

#include "desktop/cards/nav_history.h"

using namespace tessomar_desktop::nav;

TEST(NavHistory, CapsAndForks) {
  std::vector<std::string> back, forward;
  for (int i = 0; i < 51; ++i) push_capped(back, std::to_string(i));
  ASSERT_EQ(back.size(), 50u);
  EXPECT_EQ(back.front(), "1");
  EXPECT_EQ(back.back(), "50");

  back = {"a"};
  forward = {"f"};
  fork_record(back, forward, std::string("b"), "b");  // the same card again: nothing
  EXPECT_EQ(back, (std::vector<std::string>{"a"}));
  EXPECT_EQ(forward, (std::vector<std::string>{"f"}));
  fork_record(back, forward, std::string("b"), "c");
  EXPECT_EQ(back, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(forward.empty());
  forward = {"f"};
  // With no card being left there is nothing to add to back, which keeps its two entries, yet
  // forward is still cleared.
  fork_record(back, forward, std::nullopt, "c");
  EXPECT_EQ(back.size(), 2u);
  EXPECT_TRUE(forward.empty());

  std::vector<std::string> recent;
  for (int i = 0; i < 13; ++i) remember_recent(recent, std::to_string(i));
  ASSERT_EQ(recent.size(), 12u);
  EXPECT_EQ(recent.front(), "12");
  EXPECT_EQ(recent.back(), "1");
  // "5" is already listed, so it moves to the front and the length stays 12.
  remember_recent(recent, "5");
  EXPECT_EQ(recent.size(), 12u);
  EXPECT_EQ(recent.front(), "5");
  EXPECT_EQ(std::count(recent.begin(), recent.end(), "5"), 1);
}
