// The stand-in's side of reviewing suggestions, as whole processes: the edit plan of a batch, the
// revision log of single decisions kept per project, and never-again rules that later checks of the
// same work hold back.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/ident.h"
#include "common/tests/support.h"
#include "companion/tests/run_standin.h"
#include "project/project.h"
#include "project/yaml.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tsm_test::Ran;

class ReviewCommands : public tsm_test::StandinDataTest {
 protected:
  void SetUp() override {
    for (const fs::path& root : {book_, other_}) ASSERT_TRUE(tessomar_project::Project::create(root, "\u4e66"));
  }
  static std::string work_of(const fs::path& root) {
    return tessomar_project::format::read_yaml_strict(root / ".tessomar" / "project.yaml")->id;
  }
  static json one(const Ran& r) {
    auto lines = tsm_test::json_lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
    return lines.empty() ? json() : json(lines.back());
  }
  json ok(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
    Ran r = tsm_test::run_standin(args, input);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return one(r);
  }
  std::string failure(const std::vector<std::string>& args, const std::optional<std::string>& input) {
    Ran r = tsm_test::run_standin(args, input);
    EXPECT_NE(r.exit_code, 0) << r.out;
    return one(r).value("/error/code"_json_pointer, std::string());
  }

  fs::path book_ = dir_ / "book";
  fs::path other_ = dir_ / "other";
};

TEST_F(ReviewCommands, ApplySpansAnswersTheCheckersPlan) {
  // 😀他他说,我 → the second 他 goes, the comma becomes full-width.
  const json request = {{"version", 1},
                        {"body", "\U0001F600\u4ed6\u4ed6\u8bf4,\u6211"},
                        {"spans", {{{"start", 2}, {"end", 3}, {"orig", "\u4ed6"}, {"advice", ""}},
                                   {{"start", 4}, {"end", 5}, {"orig", ","}, {"advice", "\uff0c\uff0c"}}}}};
  EXPECT_EQ(ok({"--json", "ai", "apply-spans"}, request.dump()),
            json({{"version", 1},
                  {"body", "\U0001F600\u4ed6\u8bf4\uff0c\uff0c\u6211"},
                  {"ranges", {{{"start", 2}, {"end", 2}}, {{"start", 3}, {"end", 5}}}}}));
  json moved = request;
  moved["spans"][1]["start"] = 3;
  EXPECT_EQ(failure({"--json", "ai", "apply-spans"}, moved.dump()), "ai.spans_refused");
  // An advice holding what no card holds (a NUL, say) is refused as the card's own writes are.
  json control = request;
  control["spans"][1]["advice"] = std::string("\uff0c\0", 4);
  EXPECT_EQ(failure({"--json", "ai", "apply-spans"}, control.dump()), "ai.spans_refused");
  json v2 = request;
  v2["version"] = 2;
  EXPECT_EQ(failure({"--json", "ai", "apply-spans"}, v2.dump()), "ai.bad_request");
}

TEST_F(ReviewCommands, DecisionsAreKeptPerProject) {
  const json accept = {{"event_id", "e1"}, {"kind", "accept_clicked"}, {"suggestion", "check-1"}, {"clicked_ms", 5}};
  const json rule = {{"event_id", "e2"},
                     {"kind", "dismiss_with_rule"},
                     {"suggestion", "check-2"},
                     {"clicked_ms", 6},
                     {"rule", {{"addr", "e-1"}, {"content", "x"}, {"intent", "protect"}}}};
  EXPECT_EQ(ok({"--json", "--project", book_.string(), "record", "decide"}, json{{"events", {accept, rule}}}.dump()),
            json::parse(R"({"results":[{"state":"durable"},{"state":"durable"}]})"));
  EXPECT_EQ(ok({"--json", "--project", other_.string(), "record", "decide"}, json{{"events", {accept}}}.dump())["results"].size(), 1u);
  const auto log_of = [&](const fs::path& root) {
    return tsm_test::read_file(data_ / "revision-log" / (tessomar_common::sha256_hex(work_of(root)) + ".jsonl"));
  };
  EXPECT_EQ(tsm_test::json_lines(log_of(book_)).size(), 2u);
  EXPECT_EQ(tsm_test::json_lines(log_of(other_)).size(), 1u);
  // A malformed event refuses the whole request, which then stores nothing.
  json no_rule = rule;
  no_rule.erase("rule");
  EXPECT_EQ(failure({"--json", "--project", book_.string(), "record", "decide"}, json{{"events", {accept, no_rule}}}.dump()),
            "ai.bad_request");
  EXPECT_EQ(tsm_test::json_lines(log_of(book_)).size(), 2u);
}

TEST_F(ReviewCommands, NeverAgainRulesHoldBackLaterChecksOfTheWork) {
  // 我们的的朋友,来了。 The check finds the doubled 的 and the half-width comma.
  const std::string body = "\u6211\u4eec\u7684\u7684\u670b\u53cb,\u6765\u4e86\u3002\n";
  const std::vector<std::string> check{"--json", "--project", book_.string(), "ai", "check"};
  ASSERT_EQ(ok(check, body)["data"]["spans"].size(), 2u);

  const std::string work = "--work=" + work_of(book_);
  const json pair = ok({"--json", "prefs", "never", work, "--becomes=\uff0c", "--", ","});
  ASSERT_TRUE(pair["rule_id"].is_string() && !pair["rule_id"].get<std::string>().empty()) << pair;
  EXPECT_EQ(ok({"--json", "prefs", "never", work, "--becomes=\uff0c", "--", ","})["rule_id"], pair["rule_id"]);
  const json protect = ok({"--json", "prefs", "never", work, "--", "\u7684\u7684"});
  EXPECT_NE(protect["rule_id"], pair["rule_id"]);

  const json after = ok(check, body);
  EXPECT_EQ(after["data"]["spans"], json::array());
  ASSERT_EQ(after["data"]["blockedByRules"].size(), 2u);
  EXPECT_EQ(after["data"]["blockedByRules"][0]["intent"], "protect");
  EXPECT_EQ(after["data"]["blockedByRules"][1]["intent"], "never_pair");
  // Polishing of the same work goes through the same rules; another work's check does not.
  EXPECT_EQ(ok({"--json", "--project", other_.string(), "ai", "check"}, body)["data"]["spans"].size(), 2u);
  // A wording that begins with "-" stays a wording.
  EXPECT_TRUE(ok({"--json", "prefs", "never", "--", "-x"})["rule_id"].is_string());
}

}  // namespace
