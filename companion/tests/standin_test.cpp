/*
 * Runs the companion as a separate process, once per command line, and checks its exit code, its
 * standard output and its error text. The first tests cover commands that answer from the local
 * account, the library or the program itself, and after them come the command-line errors. The
 * last two turn on the call log and the scripted answers through environment variables, which must
 * be set before `run` starts the process that reads them. Both files are then read or replaced
 * between calls, so the order of the calls within a test matters.
 */
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support.h"
#include "companion/tests/run_standin.h"
#include "workspace/templates.h"

namespace {

using nlohmann::json;

using tsm_test::Ran;

using tsm_test::run;

// `env_` is built from `dir_` and so has to be declared after it. Script and log start out unset,
// and a test that wants one sets it on `env_`. HOME is left as it is here; the test that lists
// projects sets its own.
class Standin : public ::testing::Test {
 protected:
  tsm_test::TempDir dir_;
  tsm_test::EnvScope env_{{"TESSOMAR_STANDIN_SCRIPT", std::nullopt},
                          {"TESSOMAR_STANDIN_LOG", std::nullopt},
                          {"TESSOMAR_ROOT", (dir_ / "root").string()}};
};

TEST_F(Standin, AuthStatusIsTheLocalAccountOfTheLoginName) {
  auto r = run({"--json", "auth", "status"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto v = json::parse(r.out);
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(v["logged_in"], true);
  EXPECT_EQ(v["name"], pw->pw_name);
  ASSERT_TRUE(v["email"].is_string());
  // `rfind` with position 0 can match only at the very start, so this asks whether the address
  // begins with the login name and `@`.
  EXPECT_EQ(v["email"].get<std::string>().rfind(std::string(pw->pw_name) + "@", 0), 0u);
}

// The catalog must name the same account as `auth status`, so the address is taken from there.
// Asking with `--refresh` gives the same answer, while an extra word is refused.
TEST_F(Standin, SyncCatalogSaysTheLocalAccountHasNone) {
  const std::string email = json::parse(run({"--json", "auth", "status"}).out)["email"];
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "sync", "catalog"}, {"--json", "sync", "catalog", "--refresh"}}) {
    auto r = run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse(R"({"version":1,"account":")" + email +
                                              R"(","availability":"missing","books":[]})"));
  }
  EXPECT_NE(run({"--json", "sync", "catalog", "extra"}).exit_code, 0);
}

TEST_F(Standin, ProjectsLsListsTheLibraryInRecordOrder) {
  // The projects are made in `tessomar` under this temporary HOME, so the command runs with the
  // same home and the caller's own is left out of it.
  tsm_test::EnvScope home{{"HOME", dir_.path().string()}};
  const auto root = dir_ / "root";
  for (const char* title : {"雨季手记", "Essays"}) {
    auto made = tessomar_workspace::create_project_unique_at(root, dir_ / "tessomar", title, "book");
    ASSERT_TRUE(made) << made.error().to_string();
  }
  auto r = run({"--json", "projects", "ls"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto list = nlohmann::ordered_json::parse(r.out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::string> titles;
  for (const auto& meta : list) {
    titles.push_back(meta["title"]);
    std::vector<std::string> keys;
    // The record order in the test's name is the order of the keys within a project's record,
    // which `ordered_json` keeps.
    for (const auto& [k, v] : meta.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"root", "title", "stats", "author", "default_card_format",
                                              "updated_at_ms"}));
    EXPECT_GT(meta["stats"]["cards"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(meta["default_card_format"], "md");
  }
  // The order of the projects themselves is not part of the check, so the titles are sorted first.
  // Sorting goes by bytes, which puts the Latin title ahead of the Chinese one.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Essays", "雨季手记"}));
}

TEST_F(Standin, Version) {
  auto j = run({"--json", "version"});
  ASSERT_EQ(j.exit_code, 0);
  EXPECT_TRUE(json::parse(j.out)["version"].is_string());
  auto t = run({"version"});
  ASSERT_EQ(t.exit_code, 0);
  EXPECT_EQ(t.out.rfind("tessomar ", 0), 0u);
}

TEST_F(Standin, HelpListsTheCommandsItAnswers) {
  auto text = run({"--help"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out.rfind("\u7528\u6cd5\uff1atessomar ", 0), 0u) << text.out;
  auto listed = run({"--json", "-h"});
  ASSERT_EQ(listed.exit_code, 0);
  const json commands = json::parse(listed.out)["commands"];
  // The loop below would pass on an empty list without checking anything, so a minimum length is
  // asked for first.
  ASSERT_GE(commands.size(), 20u);
  for (const json& c : commands) {
    const std::string command = c["command"];
    EXPECT_NE(text.out.find(command), std::string::npos) << command;
    // Each word listed is a command the stand-in knows: a wrong verb or option is its own error,
    // never an unknown command.
    std::vector<std::string> args{"--json"};
    // Where a listing gives alternatives with `|`, the first one is tried: `a b|c` becomes the
    // words `a` and `b`. Without a `|`, `find` returns `npos` and `substr` keeps the whole text.
    std::istringstream words(command.substr(0, command.find('|')));
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--no-such-option");
    auto r = run(args);
    // Searches the raw output for the code joined to the opening of its message, so it relies on
    // the two keys standing side by side without spaces.
    EXPECT_EQ(r.out.find("usage.unknown_command\",\"message\":\"\u66ff\u8eab"), std::string::npos) << command << ": " << r.out;
  }
}

// In the first row `--yes` is not taken as the value of `--project`, so the value is missing. In
// the third, the `=` form accepts `-odd` and the error moves on to the unknown word.
TEST_F(Standin, CommandLineErrorsGiveTheErrorObject) {
  struct Case {
    std::vector<std::string> args;
    std::string code;
  };
  const Case cases[] = {
      {{"--json", "--project", "--yes", "version"}, "usage.missing_value"},
      {{"--json", "--project"}, "usage.bad_arguments"},
      {{"--json", "--project=-odd", "nonsense"}, "usage.unknown_command"},
      {{"--json"}, "usage.unknown_command"},
      // A group's first word alone, a second word it does not take, or more words after a
      // command that takes none is not a command.
      {{"--json", "projects"}, "usage.unknown_command"},
      {{"--json", "help", "me"}, "usage.unknown_command"},
      {{"--json", "ai", "paint"}, "usage.unknown_command"},
      {{"--json", "auth"}, "usage.unknown_command"},
      {{"--json", "corpus", "ls"}, "usage.unknown_command"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.code;
    auto v = json::parse(r.out);
    EXPECT_EQ(v["error"]["code"], c.code);
    EXPECT_TRUE(v["error"]["message"].is_string());
    // The error is told twice, as an object on standard output for the caller and as text on
    // standard error.
    EXPECT_FALSE(r.err.empty());
  }
  // A value that starts with "-" is fine in the `--key=value` form.
  EXPECT_EQ(run({"--json", "--project=-odd", "version"}).exit_code, 0);
}

// Each call adds one JSON line to the log, with the arguments without the program's name and the
// whole input as text. A call that was given no input logs an empty string.
TEST_F(Standin, LogRecordsArgumentsAndInput) {
  env_.set("TESSOMAR_STANDIN_LOG", (dir_ / "calls.jsonl").string());
  run({"--json", "version"});
  run({"--json", "collab", "link-info", "-"}, "tessomar://join/abc\n");
  std::istringstream lines(tsm_test::read_file(dir_ / "calls.jsonl"));
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(json::parse(first), json({{"args", {"--json", "version"}}, {"stdin", ""}}));
  EXPECT_EQ(json::parse(second),
            json({{"args", {"--json", "collab", "link-info", "-"}}, {"stdin", "tessomar://join/abc\n"}}));
}

// An entry matches when its words begin the call's arguments, and the first match wins. `--json
// sync push` therefore gets the answer of the `--json sync` entry, and the longer entry after it
// never speaks.
TEST_F(Standin, ScriptAnswersMatchingCalls) {
  env_.set("TESSOMAR_STANDIN_SCRIPT", (dir_ / "script.json").string());
  env_.set("TESSOMAR_STANDIN_LOG", (dir_ / "calls.jsonl").string());
  tsm_test::write_file(dir_ / "script.json", json::array({
      {{"match", {"--json", "sync"}}, {"stdout", {"{\"a\":1}", "{\"b\":2}"}}, {"stderr", "warn"}, {"exit", 3}},
      {{"match", {"--json", "sync", "push"}}, {"stdout", {"never"}}},
      {{"match", {"--json", "engine"}}, {"read_stdin", false}, {"stdout_raw", "x"}},
  }).dump());

  auto r = run({"--json", "sync", "push"});
  EXPECT_EQ(r.exit_code, 3);
  // Each item of `stdout` comes out as a line with its own line feed, while `stderr` and
  // `stdout_raw` come out exactly as written.
  EXPECT_EQ(r.out, "{\"a\":1}\n{\"b\":2}\n");
  EXPECT_EQ(r.err, "warn");
  EXPECT_EQ(run({"--json", "engine", "status"}, "unread").out, "x");
  // Calls no entry matches get the real answer.
  EXPECT_EQ(json::parse(run({"--json", "auth", "status"}).out)["logged_in"], true);
  std::istringstream lines(tsm_test::read_file(dir_ / "calls.jsonl"));
  std::string line;
  std::getline(lines, line);
  // The second read replaces the first, leaving the line of the `engine` call. Its entry turns
  // reading off, so the log has null there rather than the text that was offered.
  std::getline(lines, line);
  EXPECT_TRUE(json::parse(line)["stdin"].is_null());

  // A script that does not read whole answers no call, so a mistyped test never passes by chance.
  for (const char* bad_script : {"[{", R"([{"stdout":"one line"}])", R"([{"exit":"1"}])", R"([{"stdot":["x"]}])",
                                 R"([{"stdout_repeat":{"text":"x","size":3}}])", R"({"stdout":["x"]})"}) {
    // Every call is a new process that reads the script again, so replacing the file is enough to
    // change the next answer.
    tsm_test::write_file(dir_ / "script.json", bad_script);
    auto bad = run({"--json", "version"});
    // `version` would succeed without a script, so code 70 shows that the bad script itself
    // stopped the call.
    EXPECT_EQ(bad.exit_code, 70) << bad_script;
    EXPECT_EQ(json::parse(bad.out)["error"]["code"], "standin.bad_script") << bad_script;
  }
}

}  // namespace
