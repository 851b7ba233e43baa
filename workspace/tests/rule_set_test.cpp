/*
 * Checks parse_and_check, which turns the JSON text of a rule set into entries or into a message
 * for the user. The table runs through outcome, which reduces both results to one string, and
 * compares it whole or by its start. The second test works at the exact byte limit and looks at
 * the ids given to entries that bring none.
 */
#include <gtest/gtest.h>

#include "common/utf8.h"
#include "workspace/preferences.h"
#include "workspace/preferences_rule.h"

using namespace tessomar_workspace::preferences_rule;

namespace {

// Gives "ok:" and the number of entries on success, or the error message, so the table needs a
// single expected column.
std::string outcome(std::string_view content) {
  auto set = parse_and_check(content);
  if (!set) return set.error().message();
  return "ok:" + std::to_string(set->entries.size());
}

// Builds a rule set of n entries. By default their texts are w0, w1 and so on, so no two entries
// share a generated id; a given entry_fmt is repeated unchanged.
std::string entries_of(int n, const std::string& entry_fmt = "") {
  std::string out = "{\"entries\":[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ",";
    out += entry_fmt.empty() ? "{\"when\":\"w" + std::to_string(i) + "\",\"never_any\":true}" : entry_fmt;
  }
  return out + "]}";
}

// rfind from position 0 can match at the very start and nowhere else, so this is a prefix test.
bool starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Several rows also pin the order of the checks. With 501 entries whose text is empty, the count
// is reported and not the empty text, so the count is checked first. Two identical entries get the
// same generated id and are refused as duplicate ids. For lengths, 200 characters pass and 201
// fail, and the message for an overlong text quotes its first 40.
TEST(RuleSet, Table) {
  const std::string unreadable = "这条规则的内容读不出来（";
  // Expected from two rows: `always` beside `never`, and `always` beside `never_any`.
  const std::string clash = "同一条原文「X」既写了「别改成」又写了「必须改成」——这两件事互相打架，先拆成两条或去掉一条";
  struct Case {
    std::string content;
    std::string want;
    bool prefix = false;  // `want` is the start of the outcome
  } cases[] = {
      {" \n ", "ok:0"},
      {"{}", "ok:0"},
      {R"({"entries":[{"when":"X","never_any":true},]})", unreadable, true},
      {"\xF0\x9D\x84\x9E", unreadable, true},  // the message quotes a cut character
      {R"({"entries":[]} {})", unreadable, true},
      {R"({"entries":[], "note":"x"})", unreadable, true},
      {R"({"entries":[{"when":"X","when":"Y","never_any":true}]})", unreadable, true},
      {R"({"entries":[{"when":"X","never_any":"true"}]})", unreadable, true},
      {R"({"entries":[{"never":"Y"}]})", unreadable, true},
      {R"({"format_version":-1})", unreadable, true},
      {R"({"format_version":2,"entries":[{"when":"X","never_any":true}]})",
       "这条规则是 v2 格式，本版只认 v1——本版不执行它，也不会改写它"},
      {R"({"requires":["suppress-edit-v1","suppress-edit-v1"],"entries":[{"when":"X","never_any":true}]})", "ok:1"},
      {R"({"requires":["suppress-edit-v1","fix-all"]})", "这条规则需要本版没有的能力「fix-all」——本版不执行它（也不会改写它）"},
      {R"({"entries":[{"when":"X","never_any":true}]})", "ok:1"},
      {R"({"entries":[["", "X", null, true, null, "", ""]]})", "ok:1"},
      {R"({"entries":[{"when":"  "}]})", "规则的「原文」不能是空的"},
      {R"({"entries":[{"when":"X"}]})", "规则「X」既没说别改成什么、也没说必须改成什么"},
      {R"({"entries":[{"when":"X","never":"  "}]})",
       "规则「X」的「别改成」是空的——那挡不住任何建议；要挡掉一切改动，用 never_any"},
      {R"({"entries":[{"when":"X","never":"Y","never_any":true}]})",
       "规则「X」既写了「别改成某个词」又写了「任何改动都不提」——后者已经把前者包住了，去掉一个"},
      {R"({"entries":[{"when":"X","never":"Y","always":"Z"}]})", clash},
      {R"({"entries":[{"when":"X","always":"Z","never_any":true}]})", clash},
      {R"({"entries":[{"when":"X","always":"Z"}]})",
       "「必须改成」这一类还没做（它不是过滤建议，是**主动扫正文**的另一条通道）——先别写「X」这一条"},
      {R"({"entries":[{"when":"X","never":"Y"},{"when":"X","never_any":true}]})",
       "「X」已经有一条「任何改动都不提」，再写一条「别改成Y」不会起作用"},
      {R"({"entries":[{"when":"X","never":"Y"},{"when":"X","never":"Y"}]})", "有两条规则的 id 都是「e-", true},
      {R"({"entries":[{"id":"a","when":"X","never":"Y"},{"id":"a","when":"Z","never":"Y"}]})",
       "有两条规则的 id 都是「a」——id 得是唯一的"},
      {entries_of(500), "ok:500"},
      {entries_of(501, R"({"when":""})"), "规则条目 501 条，超过上限 500 条——先删几条"},
      {"{\"entries\":[{\"when\":\"" + std::string(200, 'w') + "\",\"never_any\":true}]}", "ok:1"},
      {"{\"entries\":[{\"when\":\"" + std::string(201, 'w') + "\",\"never_any\":true}]}",
       "规则的「原文」超过 200 字：" + std::string(40, 'w') + "…"},
      {"{\"entries\":[{\"when\":\"X\",\"never\":\"" + std::string(201, 'n') + "\"}]}", "规则的「别改成」超过 200 字：", true},
      {"{\"entries\":[{\"when\":\"X\",\"never_any\":true,\"why\":\"" + std::string(201, 'y') + "\"}]}",
       "规则的「为什么」超过 200 字：", true},
      {"{\"entries\":[{\"when\":\"X\",\"never_any\":true,\"id\":\"" + std::string(201, 'i') + "\"}]}",
       "规则的「id」超过 200 字：", true},
  };
  for (const Case& c : cases) {
    std::string got = outcome(c.content);
    // Messages quote parts of the input, so a quote cut inside a multi-byte character would fail
    // here even when the expected start matches.
    EXPECT_TRUE(tessomar_common::utf8::is_valid(got)) << got;
    if (c.prefix) EXPECT_TRUE(starts(got, c.want)) << c.content.substr(0, 80) << " -> " << got;
    else EXPECT_EQ(got, c.want) << c.content.substr(0, 80);
  }
}

TEST(RuleSet, ByteLimitAndGeneratedIds) {
  std::string base = R"({"entries":[{"when":"X","never_any":true}]})";
  // Pads to exactly the limit: base has 43 bytes, so 262101 spaces follow. The closing brace then
  // moves from index 42 to the last byte, which puts the padding inside the object, where trimming
  // the ends cannot remove it.
  std::string exact = base + std::string(262144 - base.size(), ' ');
  exact[base.size() - 1] = ' ';
  exact.back() = '}';
  ASSERT_EQ(exact.size(), 262144u);
  // Four more whitespace bytes around the text do not count towards the limit.
  EXPECT_EQ(outcome("\n " + exact + " \n"), "ok:1");
  // One byte over gives the size message, not a JSON error for the stray x, so the size is checked
  // before parsing.
  EXPECT_EQ(outcome(exact + "x"), "这条规则的内容 262145 字节，超过上限 262144 字节——先拆开或删减");

  // The first entry has no id and gets one; the second has a blank id, which is kept as written.
  auto set = parse_and_check(R"({"entries":[{"when":"X","never":"Y"},{"id":"  ","when":"Z","never_any":true}]})");
  ASSERT_TRUE(set) << set.error().to_string();
  // A generated id depends on content alone: "e-" and the first 16 characters of the digest over
  // X, Y and an empty third part.
  EXPECT_EQ(set->entries[0].id, "e-" + tessomar_workspace::preferences::content_digest({"X", "Y", ""}).substr(0, 16));
  EXPECT_EQ(set->entries[1].id, "  ");
  // An explicit id equal to another entry's generated id is a duplicate.
  std::string generated = set->entries[0].id;
  EXPECT_EQ(outcome(R"({"entries":[{"when":"X","never":"Y"},{"id":")" + generated + R"(","when":"Q","never_any":true}]})"),
            "有两条规则的 id 都是「" + generated + "」——id 得是唯一的");
}
