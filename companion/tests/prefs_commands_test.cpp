// The stand-in's preference assets (prefs list, add, remove) as whole processes, with the argument
// vectors the settings page sends and the listing read by the application's own reader.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/strict_json.h"
#include "common/tests/support.h"
#include "companion/tests/run_standin.h"
#include "workspace/preference_list.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessomar_workspace::preference_list::PreferenceGroup;
using tessomar_workspace::preference_list::PreferenceItem;
using tsm_test::run_standin;

// Two rules of the author's own set: one pair, one that protects its wording from any change.
const std::string kRules =
    "{\"format_version\":1,\"entries\":["
    "{\"when\":\"\xe5\x94\xaf\xe4\xb8\x80\",\"never\":\"\xe6\x83\x9f\xe4\xb8\x80\",\"why\":\"\",\"from\":\"manual\"},"  // 唯一 → 惟一
    "{\"when\":\"\xe7\x9a\x84\xe5\x9c\xb0\",\"never_any\":true,\"from\":\"ignore\"}]}";  // 的地
// Passed to --work and expected back unchanged as an asset's scope. The table in
// RefusalsChangeNothing holds the values --work turns down, such as "../x" and an empty one.
const std::string kWork = "0f8e2c1a-4b3d-4e5f-8a9b-1c2d3e4f5a6b";

class PrefsCommands : public tsm_test::StandinDataTest {
 protected:
  // The listing as the settings page reads it.
  std::vector<PreferenceGroup> listing() {
    // The output has to pass the strict JSON parser and then read_listing. A failure at either
    // step is recorded and gives an empty vector without stopping the test, so callers check the
    // size before they index.
    auto r = run_standin({"--json", "prefs", "list"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    auto value = tessomar_common::strict_json::parse(r.out);
    EXPECT_TRUE(value) << r.out;
    if (!value) return {};
    auto groups = tessomar_workspace::preference_list::read_listing(*value);
    EXPECT_TRUE(groups) << r.out;
    return groups ? *groups : std::vector<PreferenceGroup>{};
  }
  // The assets of one kind, in listing order.
  std::vector<PreferenceItem> items(const std::string& kind) {
    // The listing is fetched anew here, so two calls around a command show the state before and
    // after it. Returning from the loop is sound because g.items is copied out before the
    // temporary listing goes.
    for (const auto& g : listing())
      if (g.kind == kind) return g.items;
    // A kind absent from the listing fails the test, while a kind with nothing saved returns an
    // empty vector quietly. Without this, a check that items() is empty would also pass when the
    // whole category had vanished.
    ADD_FAILURE() << "no category " << kind;
    return {};
  }
  // Leaving input out gives the command a null stdin, whereas a string, even an empty one, is sent
  // through a pipe. Success means exit code 0 and exactly one line of JSON; with no JSON line a
  // null value is returned, so the caller's comparison fails instead of reading from an empty
  // vector.
  json ok(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
    auto r = run_standin(args, input);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    auto lines = tsm_test::json_lines(r.out);
    EXPECT_EQ(lines.size(), 1u) << r.out;
    return lines.empty() ? json() : lines.back();
  }
  // Puts a row as an older version or a migration left it, with its pending reason.
  void seed(const std::string& kind, const std::string& slug, const std::string& content, const std::string& pending) {
    // The ASSERTs in this helper end seed() alone. The calling test runs on and then fails on the
    // row it does not find.
    auto store = tessomar_workspace::open_active_at(data_);
    ASSERT_TRUE(store) << store.error().to_string();
    tessomar_workspace::preferences::Preference p;
    // The result is dereferenced at once, so kind must be a name the store knows: style, prompt,
    // rule or reference.
    p.kind = *tessomar_workspace::preferences::Kind::from_name(kind);
    p.slug = slug;
    p.name = "\xe6\x97\xa7\xe7\x9a\x84";  // 旧的
    p.origin = "migrated";
    p.content = content;
    p.why = "\xe4\xbb\x8e\xe6\x97\xa7\xe7\x89\x88\xe8\xbf\x81\xe6\x9d\xa5";  // 从旧版迁来
    // An empty reason leaves pending unset, which the listing then shows as an asset in effect.
    if (!pending.empty()) p.pending = pending;
    auto put = store->try_put(p, 1);
    ASSERT_TRUE(put) << put.error().to_string();
  }
};

TEST_F(PrefsCommands, SavedAssetsAreListedForTheSettingsPageAndRemoved) {
  // With nothing saved, the listing still has all four kinds, in a fixed order and each with a
  // display name. Code that indexes the groups by position relies on this.
  const auto empty = listing();
  ASSERT_EQ(empty.size(), 4u);
  const char* order[] = {"style", "prompt", "rule", "reference"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(empty[i].kind, order[i]);
    EXPECT_FALSE(empty[i].name.empty());
    EXPECT_TRUE(empty[i].items.empty());
    // Of the four kinds, only rule is marked hard.
    EXPECT_EQ(empty[i].hard, empty[i].kind == "rule");
  }

  // The save road's exact vectors: kind, slug, --name, --force, and --work for a scoped asset.
  json added = ok({"--json", "prefs", "add", "rule", "mine", "--name", "\xe6\x88\x91\xe7\x9a\x84", "--force"}, kRules);
  // --force permits a replacement but does not report one: the slug was free, so "replaced" is
  // false.
  EXPECT_EQ(added, json::parse("{\"kind\":\"rule\",\"slug\":\"mine\",\"name\":\"\xe6\x88\x91\xe7\x9a\x84\",\"replaced\":false}"));
  // The empty --name, the leading space and the closing newline are all deliberate. The checks on
  // prompts[0] below expect each of them back untouched.
  ok({"--json", "prefs", "add", "prompt", "tone", "--name", "", "--force", "--work", kWork}, " \xe5\x86\x99\xe5\xbe\x97\xe5\xb9\xb2\xe5\x87\x80\n");
  ok({"--json", "prefs", "add", "reference", "terms", "--name", "\xe6\x9c\xaf\xe8\xaf\xad", "--force"}, "AI\tartificial intelligence\n");

  const auto rules = items("rule");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].slug, "mine");
  EXPECT_EQ(rules[0].content, kRules);
  EXPECT_EQ(rules[0].origin, "user");
  EXPECT_FALSE(rules[0].pending);
  EXPECT_FALSE(rules[0].scope);
  // The stored text is one JSON document, and split_rules turns its two entries into two rules.
  // The second has never_any and "from":"ignore", so it comes back with from_ignore set and no
  // replacement wording in never.
  const auto split = tessomar_workspace::preference_list::split_rules(rules[0].slug, rules[0].content);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_TRUE(split[1].from_ignore);
  EXPECT_FALSE(split[1].never);

  const auto prompts = items("prompt");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].name, "");
  EXPECT_EQ(prompts[0].content, " \xe5\x86\x99\xe5\xbe\x97\xe5\xb9\xb2\xe5\x87\x80\n") << "content is kept as typed";
  // scope is optional and an unset one is unequal to any string, so this also proves that a scope
  // was stored.
  EXPECT_EQ(prompts[0].scope, kWork);

  // The delete road: `prefs remove <kind> <slug>`, and only that asset goes.
  EXPECT_EQ(ok({"--json", "prefs", "remove", "prompt", "tone"}),
            json::parse("{\"kind\":\"prompt\",\"slug\":\"tone\",\"\xe8\x8c\x83\xe5\x9b\xb4\":\"" + kWork + "\",\"removed\":1}"));
  EXPECT_TRUE(items("prompt").empty());
  EXPECT_EQ(items("rule").size(), 1u);
  EXPECT_EQ(items("reference").size(), 1u);

  // One kind alone, as the typesetting panel and the AI panel list theirs.
  auto one = run_standin({"--json", "prefs", "list", "reference"});
  // This has to stop the test, because json::parse throws on output that is not JSON.
  ASSERT_EQ(one.exit_code, 0) << one.err;
  auto only = json::parse(one.out);
  // Naming a kind narrows the "kinds" array to one group but keeps its shape, so the reader of the
  // full listing fits here too.
  ASSERT_EQ(only["kinds"].size(), 1u);
  EXPECT_EQ(only["kinds"][0]["items"][0]["slug"], "terms");
}

TEST_F(PrefsCommands, SavingOverAnAssetNeedsForceAndPutsItInEffect) {
  const std::string reason = "\xe5\x86\x85\xe5\xae\xb9\xe6\x98\xaf\xe7\xa9\xba\xe7\x9a\x84";  // 内容是空的
  // A blank prompt has to be seeded, since `prefs add` refuses whitespace-only content with
  // prefs.bad_content.
  seed("prompt", "tone", " ", reason);
  auto before = items("prompt");
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].pending, reason);

  // The slug exists and --force is absent, so the save is refused. Both the name "x" and the new
  // content differ from the seeded row, so a partial write would be visible.
  auto refused = run_standin({"--json", "prefs", "add", "prompt", "tone", "--name", "x"}, "\xe6\x96\xb0");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(json::parse(refused.out)["error"]["code"], "prefs.exists");
  EXPECT_EQ(items("prompt")[0].content, " ") << "a refused save changes nothing";

  // Without --name the name stays; the new content puts the asset in effect and keeps its history.
  EXPECT_EQ(ok({"--json", "prefs", "add", "prompt", "tone", "--force"}, "\xe6\x96\xb0")["replaced"], true);
  auto after = items("prompt");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].name, "\xe6\x97\xa7\xe7\x9a\x84");
  EXPECT_EQ(after[0].content, "\xe6\x96\xb0");
  EXPECT_FALSE(after[0].pending);
  // An asset first saved by `prefs add` has origin "user", as the first test shows. Replacing a
  // migrated one must not turn its origin into that.
  EXPECT_EQ(after[0].origin, "migrated");
  EXPECT_EQ(after[0].why, "\xe4\xbb\x8e\xe6\x97\xa7\xe7\x89\x88\xe8\xbf\x81\xe6\x9d\xa5");

  // A person at a terminal sees which assets wait and why.
  seed("style", "draft", "#show heading: strong", "\xe4\xb8\x8d\xe5\x83\x8f\xe6\xa0\xb7\xe5\xbc\x8f");  // 不像样式
  auto text = run_standin({"prefs", "list", "style"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // Without --json a row is slug, name and the pending note, separated by tabs. The search string
  // ends after the first two characters of the four-character reason, so it does not pin the rest
  // of the line.
  EXPECT_NE(text.out.find("draft\t\xe6\x97\xa7\xe7\x9a\x84\t\xe5\xbe\x85\xe5\xa4\x84\xe7\x90\x86\xef\xbc\x9a\xe4\xb8\x8d\xe5\x83\x8f"),
            std::string::npos)
      << text.out;
}

TEST_F(PrefsCommands, ScopedNamesakesAreKeptApart) {
  seed("reference", "terms", "\xe5\x85\xa8\xe5\xba\x93", "");  // 全库
  // The slug and kind match the seeded row and --force is given, yet nothing is overwritten: the
  // scope is part of what identifies an asset.
  ok({"--json", "prefs", "add", "reference", "terms", "--force", "--work=" + kWork}, "\xe6\x9c\xac\xe4\xb9\xa6");  // 本书
  auto both = items("reference");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_FALSE(both[0].scope) << "the unscoped asset comes first, as the application's lookup takes it";
  EXPECT_EQ(both[0].content, "\xe5\x85\xa8\xe5\xba\x93");
  EXPECT_EQ(both[1].scope, kWork);
  EXPECT_EQ(both[1].content, "\xe6\x9c\xac\xe4\xb9\xa6");

  // Each remove takes the one the listing shows first.
  EXPECT_FALSE(ok({"--json", "prefs", "remove", "reference", "terms"}).contains("\xe8\x8c\x83\xe5\x9b\xb4"));
  // The first answer carried no scope key, so the unscoped asset was the one removed. The scoped
  // one must remain, and the same command run again then takes it.
  auto left = items("reference");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].scope, kWork);
  ok({"--json", "prefs", "remove", "reference", "terms"});
  EXPECT_TRUE(items("reference").empty());
}

TEST_F(PrefsCommands, ValuesGivenAfterMarkersStayValues) {
  // A name and the operands may come as --name=<v> and after "--", so a name that starts with "-"
  // is the author's text.
  ok({"--json", "prefs", "add", "--name=--force", "--work=" + kWork, "--", "prompt", "p1"}, "x");
  auto prompts = items("prompt");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].name, "--force");
  EXPECT_EQ(prompts[0].scope, kWork);
  ok({"--json", "prefs", "remove", "--", "prompt", "p1"});
  EXPECT_TRUE(items("prompt").empty());
}

TEST_F(PrefsCommands, TypesettingRequestsAreKeptForTheirRunKind) {
  // The typesetting tab saves under a fresh slug, its automatic name joined to its flag.
  EXPECT_EQ(ok({"--json", "prefs", "add", "prompt", "ts-1765950000-007", "--name=\xe5\xb1\x85\xe4\xb8\xad",
                "--for=typeset"},
               "\xe6\xa0\x87\xe9\xa2\x98\xe5\xb1\x85\xe4\xb8\xad\n\xe6\xad\xa3\xe6\x96\x87")["replaced"],
            false);
  // The comma separates run kinds, so this request is listed with two targets, check and then
  // coach.
  ok({"--json", "prefs", "add", "prompt", "ts-1765950000-008", "--name=b", "--for=check,coach"}, "b");
  // A slug already taken is refused without --force: the first request stays as it was.
  auto again = run_standin({"--json", "prefs", "add", "prompt", "ts-1765950000-007", "--name=x", "--for=typeset"}, "x");
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(json::parse(again.out)["error"]["code"], "prefs.exists");

  auto r = run_standin({"--json", "prefs", "list", "prompt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto value = tessomar_common::strict_json::parse(r.out);
  ASSERT_TRUE(value) << r.out;
  const auto* kinds = value->find("kinds");
  // find() may give a null pointer, and the next line indexes the first group, so both the pointer
  // and the size are settled here.
  ASSERT_TRUE(kinds != nullptr && kinds->items.size() == 1u) << r.out;
  auto rows = tessomar_workspace::preference_list::read_prompt_rows(*kinds->items[0].find("items"));
  ASSERT_TRUE(rows) << r.out;
  using Row = tessomar_workspace::preference_list::PromptRow;
  // The rows are compared whole and in listing order: slug, name, content and run kinds. The line
  // break inside the first request must survive as well.
  const std::vector<Row> want = {
      {"ts-1765950000-007", "\xe5\xb1\x85\xe4\xb8\xad", "\xe6\xa0\x87\xe9\xa2\x98\xe5\xb1\x85\xe4\xb8\xad\n\xe6\xad\xa3\xe6\x96\x87",
       {"typeset"}},
      {"ts-1765950000-008", "b", "b", {"check", "coach"}},
  };
  EXPECT_EQ(*rows, want);

  // A forced save that names no run kinds keeps the ones it had.
  ok({"--json", "prefs", "add", "prompt", "ts-1765950000-008", "--force"}, "c");
  // Index 1 is the request ending in 008, which is listed after 007.
  EXPECT_EQ(items("prompt")[1].targets, (std::vector<std::string>{"check", "coach"}));

  // The delete passes the slug it was listed with after "--".
  ok({"--json", "prefs", "remove", "prompt", "--", "ts-1765950000-007"});
  EXPECT_EQ(items("prompt").size(), 1u);
}

TEST_F(PrefsCommands, RefusalsChangeNothing) {
  // The --force cases aimed at "mine" need an existing rule. Had a refusal come too late, its
  // content would have been overwritten and the comparison at the end would show it.
  seed("rule", "mine", kRules, "");
  // Exit code 2 goes with the usage.* codes, where the command line itself is wrong. Exit code 1
  // goes with the prefs.* codes, where the words are fine but the content or the stored assets do
  // not allow the action. `remove prompt mine` is of the second sort, as "mine" exists only as a
  // rule.
  struct Case {
    std::vector<std::string> args;  // after "--json prefs"
    std::string input;
    int exit_code;
    const char* code;
  } cases[] = {
      {{"add", "rules", "mine", "--force"}, kRules, 2, "usage.unknown_kind"},
      {{"add", "Rule", "mine", "--force"}, kRules, 2, "usage.unknown_kind"},
      {{"add", "rule", "Mine", "--force"}, kRules, 2, "usage.bad_slug"},
      {{"add", "--force", "--", "rule", "-mine"}, kRules, 2, "usage.bad_slug"},
      {{"add", "rule", "mine", "--force", "--work", "../x"}, kRules, 2, "usage.bad_scope"},
      {{"add", "rule", "mine", "--force", "--work="}, kRules, 2, "usage.bad_scope"},
      {{"add", "rule", "mine", "--name", "--force"}, kRules, 2, "usage.missing_value"},
      {{"add", "rule", "mine", "--force", "--yes"}, kRules, 2, "usage.unknown_option"},
      {{"add", "prompt", "p", "--force", "--for=layout"}, "x", 2, "usage.bad_arguments"},
      {{"add", "prompt", "p", "--force", "--for=typeset,"}, "x", 2, "usage.bad_arguments"},
      {{"add", "prompt", "p", "--force", "--for="}, "x", 2, "usage.bad_arguments"},
      {{"remove", "prompt", "--", "--all"}, "", 2, "usage.bad_slug"},
      {{"add", "rule", "--force"}, kRules, 2, "usage.bad_arguments"},
      {{"add", "rule", "mine", "extra", "--force"}, kRules, 2, "usage.bad_arguments"},
      {{"add", "rule", "mine", "--force"}, "{\"entries\":[{\"never\":\"x\"}]}", 1, "prefs.bad_content"},
      {{"add", "rule", "mine", "--force"}, " \n", 1, "prefs.bad_content"},
      {{"add", "prompt", "p", "--force"}, "\t", 1, "prefs.bad_content"},
      {{"add", "style", "s", "--force"}, " \n\t", 1, "prefs.bad_content"},
      {{"add", "style", "s", "--force"}, "#show heading: strong", 1, "prefs.bad_content"},
      {{"remove", "rule", "theirs"}, "", 1, "prefs.not_found"},
      {{"remove", "prompt", "mine"}, "", 1, "prefs.not_found"},
      {{"remove", "rule"}, "", 2, "usage.bad_arguments"},
      {{"remove", "rule", "mine", "--force"}, "", 2, "usage.unknown_option"},
      {{"list", "rule", "prompt"}, "", 2, "usage.bad_arguments"},
      {{"list", "styles"}, "", 2, "usage.unknown_kind"},
      {{"never", "--undo", "--force", "--", "x"}, "", 2, "usage.unknown_option"},
      {{"never", "--work=-x", "--", "x"}, "", 2, "usage.bad_scope"},
      {{"never", "--", " "}, "", 2, "usage.bad_arguments"},
  };
  const auto before = listing();
  for (const Case& c : cases) {
    std::vector<std::string> args{"--json", "prefs"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run_standin(args, c.input);
    std::string said;
    for (const auto& a : c.args) said += a + " ";
    EXPECT_EQ(r.exit_code, c.exit_code) << said << r.out;
    auto lines = tsm_test::json_lines(r.out);
    // A refusal is one JSON line on stdout, just as a success is. The check is fatal because the
    // lines below index the first element.
    ASSERT_EQ(lines.size(), 1u) << said << r.out;
    EXPECT_EQ(lines[0]["error"]["code"], c.code) << said;
    EXPECT_FALSE(lines[0]["error"]["message"].get<std::string>().empty()) << said;
  }
  const auto after = listing();
  // Sizes are asserted before the inner loop so that the same indexes are valid in both listings.
  // Assets are matched by position, which works because the listing order is stable.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i].items.size(), before[i].items.size()) << after[i].kind;
    for (std::size_t j = 0; j < after[i].items.size(); ++j) EXPECT_EQ(after[i].items[j].content, before[i].items[j].content);
  }
}

}  // namespace
