/*
 * Checks the rules for preference texts: how sanitize makes a text fit to quote in a message,
 * which slugs and scopes are accepted, how content_digest is built, and what content each Kind
 * takes. The tests are tables or short runs of calls without a store, and most limits are tried on
 * both sides.
 */
#include <gtest/gtest.h>

#include "common/ident.h"
#include "workspace/preferences.h"

using namespace tessomar_workspace::preferences;

TEST(Preferences, QuotingTable) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {std::string(40, 'a'), std::string(40, 'a')},
      {std::string(41, 'a'), std::string(40, 'a') + "…"},
      {"甲\t乙", "甲␣乙"},
      {"“甲”", "‘甲’"},
      {"「乙」", "『乙』"},
      {"ab\xF0", "ab\uFFFD"},  // a slug from an older store, cut inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize(c.in), c.want) << c.in;
}

TEST(Preferences, IdentifierTable) {
  for (std::string ok : std::vector<std::string>{"a", "a-", "a--1", "z9", std::string("a") + std::string(31, 'b')})
    EXPECT_TRUE(check_slug(ok)) << ok;
  for (std::string bad : std::vector<std::string>{"", "1a", "-a", "Abc", "a_b", "a b", "é", std::string(33, 'a'), std::string("a\x01")}) {
    tessomar_common::Status st = check_slug(bad);
    ASSERT_FALSE(st) << bad;
    // The message quotes the slug in its sanitized form, so the control character appears as ␣.
    // The slug of 33 letters is below the quoting limit of 40 and is shown whole.
    std::string shown = bad == std::string("a\x01") ? "a␣" : bad;
    EXPECT_EQ(st.error().message(), "标识要用小写字母开头、小写字母/数字/连字符（≤32 字符）：" + shown);
  }
}

TEST(Preferences, ScopeTable) {
  for (std::string ok : std::vector<std::string>{"0f8e2c1a-4b3d-4e5f-8a9b-1c2d3e4f5a6b", "Work_1", "a", std::string(64, '9')})
    EXPECT_TRUE(check_scope(ok)) << ok;
  // Hyphen and underscore are allowed inside a scope but not as its first character, which also
  // keeps out texts that look like options, such as --yes.
  for (std::string bad : std::vector<std::string>{"", "-a", "_a", "--yes", "a b", "a/b", "..", std::string(65, 'a'), "作品"}) {
    tessomar_common::Status st = check_scope(bad);
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().message(), "偏好范围要用字母或数字开头、字母/数字/连字符/下划线（≤64 字符）：" + bad);
  }
}

TEST(Preferences, DigestTable) {
  std::string ab_c = content_digest({"ab", "c"});
  EXPECT_EQ(ab_c.size(), 32u);
  // All three lists join to "abc". The length written before each part is what keeps their digests
  // apart.
  EXPECT_NE(ab_c, content_digest({"a", "bc"}));
  EXPECT_NE(ab_c, content_digest({"abc"}));
  EXPECT_EQ(content_digest({}), tessomar_common::sha256_hex("").substr(0, 32));
  // One part: its length as eight little-endian bytes, then its bytes.
  EXPECT_EQ(content_digest({"x"}), tessomar_common::sha256_hex(std::string("\x01\0\0\0\0\0\0\0x", 9)).substr(0, 32));
}

TEST(Preferences, ContentChecksByKind) {
  Kind prompt = Kind::prompt;
  EXPECT_TRUE(prompt.check_content(std::string(40000, 'x')));
  tessomar_common::Status long_prompt = prompt.check_content(std::string(40001, 'x'));
  ASSERT_FALSE(long_prompt);
  EXPECT_EQ(long_prompt.error().message(),
            "这条提示太长了（40001 字 > 上限 40000 字）——它会被整段拼进给 AI 的请求，先删减一些");
  // Surrounding white space counts toward the limit.
  EXPECT_FALSE(prompt.check_content(" " + std::string(40000, 'x')));
  // The ideographic space U+3000 counts as blank too.
  EXPECT_EQ(Kind(Kind::reference).check_content(" \n \u3000").error().message(), "内容是空的——一条空的参考资料拼进请求等于没有");

  const std::string no_entries = "这条规则一条内容都没有——存下来也什么都不会挡；先加一条「别把 X 改成 Y」再存";
  Kind rule = Kind::rule;
  // Blank text and an empty entries list are treated alike, as neither holds a rule.
  EXPECT_EQ(rule.check_content("  ").error().message(), no_entries);
  EXPECT_EQ(rule.check_content("{\"entries\":[]}").error().message(), no_entries);
  EXPECT_TRUE(rule.check_content(R"({"format_version":1,"entries":[{"when":"唯一","never":"惟一","why":"两种写法都对，用哪个是我的事","from":"manual"}]})"));

  Kind style = Kind::style;
  EXPECT_TRUE(style.check_content("#set text(size: 11pt)"));
  // A show rule alone is not enough; at least one #set rule must be present.
  EXPECT_EQ(style.check_content("#show heading: strong").error().message(),
            "这段内容不像 typst 样式（注释和反引号之外，一条 `#set` 规则都没有）");
  EXPECT_EQ(Kind::from_name("reference"), std::optional<Kind>(Kind::reference));
  EXPECT_EQ(Kind::from_name("Style"), std::nullopt);
}
