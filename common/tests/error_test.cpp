/*
 * Checks how an error gathers outer sentences while keeping its errno and kind, how a result holds
 * a value or an error, and how `fill` puts arguments into a text.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "common/error.h"
#include "common/fill.h"
#include "common/result.h"

using namespace tessomar_common;

TEST(Error, ChainIsShownOutermostFirstJoinedByColon) {
  Error e = Error::sys(ENOENT).wrap("读失败").wrap("不是 .tessomar 项目（缺 project.yaml）");
  EXPECT_EQ(e.message(), "不是 .tessomar 项目（缺 project.yaml）");
  EXPECT_EQ(e.errnum(), ENOENT);
  // Two wraps around the system's own text make three links.
  EXPECT_EQ(e.chain().size(), 3u);
  // `rfind` from position 0 tests for a prefix, leaving the system's wording after it open.
  EXPECT_EQ(e.to_string().rfind("不是 .tessomar 项目（缺 project.yaml）: 读失败: ", 0), 0u);
  EXPECT_EQ(Error::sys(EWOULDBLOCK).kind(), ErrorKind::would_block);
  EXPECT_EQ(Error::msg("x", ErrorKind::unsupported).wrap("y").kind(), ErrorKind::unsupported);
}

TEST(Error, LandedMarkGoesOnOnceAndSurvivesWrapping) {
  Error plain = Error::msg("写树失败", ErrorKind::changed_elsewhere);
  EXPECT_FALSE(plain.landed());
  Error landed = std::move(plain).mark_landed("已落盘").wrap("外层");
  EXPECT_TRUE(landed.landed());
  EXPECT_EQ(landed.kind(), ErrorKind::changed_elsewhere);
  // The mark already sits below "外层", and marking a copy again must find it there and add nothing.
  Error again = Error(landed).mark_landed("已落盘");
  EXPECT_EQ(again.to_string(), "外层: 已落盘: 写树失败");
}

TEST(Error, ResultCarriesValueOrError) {
  Result<int> good = 3;
  Result<int> bad = Error::msg("坏了");
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "坏了");
  Status fine;
  EXPECT_TRUE(fine.ok());
}

TEST(Fill, PlaceholdersTakeArgumentsInTurn) {
  EXPECT_EQ(fill("原子写失败: {} ({})", std::string("a.yaml"), 3), "原子写失败: a.yaml (3)");
  // A placeholder with no argument left stays as written, and a spare argument is dropped.
  EXPECT_EQ(fill("{} and {}", "one"), "one and {}");
  EXPECT_EQ(fill("none", 1), "none");
  // A filled value is never scanned again for placeholders.
  EXPECT_EQ(fill("{}{}", "{}", "x"), "{}x");
}
