#include "desktop/jobs/jobs.h"

#include <cerrno>
#include <set>
#include <thread>

#include "common/error.h"
#include "desktop/i18n/i18n.h"
#include "desktop/i18n/tests/lang.h"
#include "desktop/jobs/codes.h"
#include "desktop/jobs/tests/job_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Json = nlohmann::ordered_json;
using tsm_jobs_test::as_json;
namespace jobs = tessomar_desktop::jobs;
using jobs::Code;
using tessomar_desktop::FailureKind;
using tessomar_desktop::Failure;
using Clock = std::chrono::steady_clock;

class Runner : public tsm_jobs_test::StandinFixture {};

TEST(EngineCommand, OnlyTheCompanionBesideTheApplication) {
  tsm_test::TempDir tree;
  // Planted where an ancestor or development search would have looked: never used.
  for (const char* planted : {"Resources/tessomar", "src/target/release/tessomar", "bin/src/target/debug/tessomar"}) {
    std::filesystem::create_directories((tree / planted).parent_path());
    tsm_test::write_file(tree / planted, "#!/bin/sh\n");
  }
  // The program is the sibling of the application's own path: bin/app gives bin/tessomar, which
  // does not exist in this tree.
  auto c = jobs::engine_command_for(tree / "bin" / "app", {"--json", "version"});
  EXPECT_EQ(c.program, tree / "bin" / "tessomar");
  EXPECT_EQ(c.args, (jobs::Args{"--json", "version"}));
  // An empty path, or a bare name without a folder, has no sibling to name, so the program stays
  // empty.
  EXPECT_TRUE(jobs::engine_command_for("", {}).program.empty());
  EXPECT_TRUE(jobs::engine_command_for("app", {}).program.empty());

  // PATH now leads to a folder that does hold a planted `tessomar`. The call must still fail and
  // name the path beside the application, which shows that PATH is not searched.
  tsm_test::EnvScope env{{"PATH", (tree / "src/target/release").string()}};
  auto r = jobs::call({"version"}, {.limit = 5s, .program = jobs::engine_command_for(tree / "bin" / "app", {}).program});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, i18n::trf("job.companion_missing", {{"path", (tree / "bin" / "tessomar").string()}}));
}

TEST(EngineCommand, AnOverrideReplacesTheCompanionAndTheFailureNamesIt) {
  tsm_test::TempDir tree;
  const std::filesystem::path missing = tree / "none" / "tessomar";
  // The override outlasts the call and would reach later tests. All results are therefore
  // collected first and the override is cleared before the first `ASSERT`, which could leave the
  // test early.
  jobs::set_companion_override(missing);
  EXPECT_EQ(jobs::engine_command({"version"}).program, missing);
  auto gone = jobs::call({"--json", "version"}, {.limit = 5s});
  // A folder where the program should be, and a file that may not run: there, but not startable.
  jobs::set_companion_override(tree.path());
  auto folder = jobs::capture({"--json", "version"}, {.limit = 5s});
  const std::filesystem::path plain = tree / "plain" / "tessomar";
  tsm_test::write_file(plain, "#!/bin/sh\necho '{}'\n");
  // Without an execute bit the file cannot be started, not even by the superuser.
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  jobs::set_companion_override(plain);
  auto unrunnable = jobs::capture({"--json", "version"}, {.limit = 5s});
  // An empty path removes the override, and the default name is back on the next line.
  jobs::set_companion_override({});
  EXPECT_EQ(jobs::engine_command({"version"}).program.filename(), "tessomar");

  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, FailureKind::not_started);
  EXPECT_EQ(gone.error().message, i18n::trf("job.companion_missing", {{"path", missing.string()}}));
  // Pointers, so that the loop looks at the two results themselves and copies neither.
  for (const auto& [failed, path] : {std::pair{&folder, tree.path()}, std::pair{&unrunnable, plain}}) {
    SCOPED_TRACE(path.string());
    ASSERT_FALSE(*failed);
    EXPECT_EQ(failed->error().kind, FailureKind::not_started);
    // Worded again in each language, with nothing of the other but the path.
    for (bool en : {false, true}) {
      tsm_i18n_test::Lang lang(en);
      // The failure was made before this language was set, so `shown()` has to word it afresh from
      // its phrase; a stored sentence would fail in one of the two turns.
      std::string said = failed->error().shown().text();
      EXPECT_EQ(said, i18n::trf("job.companion_not_executable", {{"path", path.string()}}));
      said.erase(said.find(path.string()), path.string().size());
      EXPECT_EQ(tsm_i18n_test::has_cjk(said), !en) << said;
    }
  }
}

TEST(EngineCommand, TheTestBinaryFindsTheStandinBesideIt) {
  auto c = jobs::engine_command({"version"});
  EXPECT_EQ(c.program.filename(), "tessomar");
  EXPECT_TRUE(std::filesystem::is_regular_file(c.program)) << c.program;
}

// The companion's codes are told apart through one table: every code has exactly one word there.
TEST(CompanionCodes, EachCodeHasOneWordAndEachWordOneCode) {
  std::set<std::string_view> words;
  std::set<Code> codes;
  for (const auto& [word, code] : jobs::kCodes) {
    // `insert` reports false for a value already in the set, so a word or a code listed twice
    // fails here.
    EXPECT_TRUE(words.insert(word).second) << word;
    EXPECT_TRUE(codes.insert(code).second) << word;
  }
  // Holds only while `model_size_mismatch` is the last enumerator and the values run from 0
  // without gaps. A code added after it needs this line changed, and a code without a row in the
  // table makes the count too small.
  EXPECT_EQ(codes.size(), static_cast<std::size_t>(Code::model_size_mismatch) + 1);
  Failure refused = Failure::of(FailureKind::refused, "m");
  refused.code = "sync.needs_rebuild";
  EXPECT_EQ(jobs::code_of(refused), Code::sync_needs_rebuild);
  // Words are compared with case, so a different spelling is an unknown code and gives nothing.
  refused.code = "SYNC.needs_rebuild";
  EXPECT_EQ(jobs::code_of(refused), std::nullopt);
  // The code is taken from the `code` field alone; a message that looks like one does not count.
  EXPECT_EQ(jobs::code_of(Failure::of(FailureKind::failed, "sync.needs_rebuild")), std::nullopt);
}

TEST(JsonLines, KeepsEveryLineThatIsOneValue) {
  // Text that is no JSON and empty lines are skipped without an error. A carriage return, leading
  // spaces and a missing last newline do no harm, so two values remain of four lines.
  auto v = jobs::json_lines("{\"a\":1}\r\nplain text\n\n  {\"b\":2}");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(as_json(v[0]), Json({{"a", 1}}));
  EXPECT_EQ(as_json(v[1]), Json({{"b", 2}}));
  EXPECT_TRUE(jobs::json_lines("").empty());
  // A byte that is not valid UTF-8 does not cost the line: it is replaced by U+FFFD, whose three
  // bytes are the expected string.
  EXPECT_EQ(as_json(jobs::json_lines("\"\xff\"\n").at(0)), Json("\xEF\xBF\xBD"));
}

TEST_F(Runner, OutcomesOfChildBehaviours) {
  struct Case {
    const char* name;
    json entry;
    jobs::Read read;
    // Set when the call must succeed; empty when it must fail, and then the fields below are
    // compared.
    std::optional<Json> value;
    FailureKind kind;
    std::string message;
    std::optional<std::string> code;
    // What the child had put out before it failed, as the failure carries it; in these rows it is
    // present only beside a textual code.
    std::optional<Json> raw;
  };
  // A case that gives a value has no failure kind to compare.
  constexpr auto kNone = FailureKind::failed;
  const Json progress = {{"progress", 1}};
  const Json err_obj = {{"error", {{"code", "sync.locked"}, {"message", "书被锁住"}}}};
  // The text is nested: the words for exit code 1 are filled into the sentence for a failed exit.
  const std::string exit1 = i18n::trf("job.exit_nonzero", {{"s", i18n::trf("job.exit_code", {{"n", "1"}})}});
  using jobs::Read;
  const std::string two_values = R"({"n":1})" "\n" R"({"n":2})";
  // With exit 0 even an error object is a plain value, so a caller that cares has to look for it.
  // On a failed exit a textual code makes a refusal, and a number such as 7 does not. The message
  // is the companion's own if it has one; without a code the error stream comes next, then the
  // words for the exit. `Read::value` keeps the first value as `raw`, here the progress object,
  // whereas `Read::lines` keeps an array without the error object.
  const Case cases[] = {
      {"one object", {{"stdout", {R"({"ok":true})"}}}, Read::value, Json{{"ok", true}}, kNone, "", {}, {}},
      {"pretty object", {{"stdout_raw", "{\n  \"ok\": 1\n}\n"}}, Read::value, Json{{"ok", 1}}, kNone, "", {}, {}},
      {"pretty object, whole", {{"stdout_raw", "{\n  \"ok\": 1\n}\n"}}, Read::whole, Json{{"ok", 1}}, kNone, "", {}, {}},
      {"two lines, first", {{"stdout", {R"({"n":1})", R"({"n":2})"}}}, Read::value, Json{{"n", 1}}, kNone, "", {}, {}},
      {"two lines, all", {{"stdout", {R"({"n":1})", "noise", R"({"n":2})"}}}, Read::lines,
       Json::array({Json{{"n", 1}}, Json{{"n", 2}}}), kNone, "", {}, {}},
      {"two lines, not one whole", {{"stdout_raw", two_values}}, Read::whole, {}, FailureKind::unreadable, "", {}, {}},
      {"exit 0 with error", {{"stdout", {err_obj.dump()}}}, Read::value, err_obj, kNone, "", {}, {}},
      {"no JSON", {{"stdout", {"hello"}}}, Read::value, {}, FailureKind::unreadable, std::string(i18n::tr("job.no_json")),
       {}, {}},
      {"no JSON line", {{"stdout", {"hello"}}}, Read::lines, {}, FailureKind::unreadable,
       std::string(i18n::tr("job.no_json")), {}, {}},
      {"coded error", {{"stdout", {err_obj.dump()}}, {"stderr", "detail"}, {"exit", 1}}, Read::value, {},
       FailureKind::refused, "书被锁住", "sync.locked", err_obj},
      {"progress then error", {{"stdout", {progress.dump(), err_obj.dump()}}, {"exit", 1}}, Read::value, {},
       FailureKind::refused, "书被锁住", "sync.locked", progress},
      {"lines mode partial", {{"stdout", {progress.dump(), err_obj.dump()}}, {"exit", 1}}, Read::lines, {},
       FailureKind::refused, "书被锁住", "sync.locked", Json::array({progress})},
      // Without a code the companion's own message still comes before its error stream.
      {"numeric code, its message", {{"stdout", {R"({"error":{"code":7,"message":"m"}})"}}, {"stderr", "boom\n"}, {"exit", 1}},
       Read::value, {}, FailureKind::failed, "m", {}, {}},
      {"numeric code, tail", {{"stdout", {R"({"error":{"code":7}})"}}, {"stderr", "boom\n"}, {"exit", 1}}, Read::value, {},
       FailureKind::failed, "boom", {}, {}},
      {"numeric code, no tail", {{"stdout", {R"({"error":{"code":7}})"}}, {"exit", 1}}, Read::value, {},
       FailureKind::failed, exit1, {}, {}},
      {"code without message", {{"stdout", {R"({"error":{"code":"link.bad"}})"}}, {"exit", 1}}, Read::value, {},
       FailureKind::refused, exit1, "link.bad", Json{{"error", {{"code", "link.bad"}}}}},
      {"killed by a signal", {{"signal", 9}}, Read::value, {}, FailureKind::failed,
       i18n::trf("job.exit_nonzero", {{"s", i18n::trf("job.exit_signal", {{"n", "9"}})}}), {}, {}},
  };
  for (const auto& c : cases) {
    // Replaces the whole script, so each row's call sees only its own entry.
    answer(c.entry);
    auto r = jobs::call({"--json", "x"}, {.limit = 20s, .read = c.read});
    if (c.value) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_EQ(as_json(r.value()), *c.value) << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    if (c.read == Read::whole) {
      // The reader's own words for what it found, after the text's opening.
      EXPECT_EQ(r.error().message.rfind(i18n::tr("job.bad_json").substr(0, 6), 0), 0u) << r.error().message;
      continue;
    }
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_EQ(r.error().code, c.code) << c.name;
    EXPECT_EQ(as_json(r.error().raw), c.raw) << c.name;
  }
}

TEST_F(Runner, EveryFailureLeavesOneLogLine) {
  answer({{"stderr", "失败了\n"}, {"exit", 2}});
  ASSERT_FALSE(jobs::call({"--json", "engine", "status"}, {.limit = 20s}));
  auto log = desktop_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("] jobs 失败: tessomar --json engine status · 退出码非 0: exit status: 2 · stderr尾: 失败了"),
            std::string::npos)
      << log[0];

  // The input is never read, as no child starts; the failure must still be the one about starting,
  // not one about writing.
  auto missing = jobs::call({"--json", "version"}, {.limit = 5s, .input = "x", .program = "/nonexistent/tessomar"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FailureKind::not_started);
  EXPECT_FALSE(missing.error().code);
  EXPECT_FALSE(missing.error().raw);
  EXPECT_EQ(missing.error().message, i18n::trf("job.companion_missing", {{"path", "/nonexistent/tessomar"}}));
  log = desktop_log();
  ASSERT_EQ(log.size(), 2u);
  // The log gives the system's reason, whereas the message above names the path for the author.
  EXPECT_NE(log[1].find(" · 起进程失败: " + tessomar_common::system_reason_words(ENOENT)), std::string::npos) << log[1];
}

// The child hangs for good, so a run that comes back at all was ended by its limit or its cancel.
TEST_F(Runner, TimeLimitAndCancelKillTheChild) {
  answer({{"hang", true}});
  auto start = Clock::now();
  auto r = jobs::call({"--json", "x"}, {.limit = 200ms});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FailureKind::timed_out);
  EXPECT_EQ(r.error().message, i18n::tr("job.timeout"));
  // Only a lower bound is checked, so a slow machine cannot fail this.
  EXPECT_GE(Clock::now() - start, 200ms);

  // A limit far beyond the test's own: only the cancel can end this one.
  auto cancel = tessomar_common::process::make_cancel_flag();
  std::thread setter([cancel] {
    std::this_thread::sleep_for(150ms);
    cancel->store(true);
  });
  r = jobs::call({"--json", "x"}, {.limit = std::chrono::hours(1), .cancel = cancel});
  // Joined before the assertion: leaving the test with a thread still joinable would end the whole
  // program.
  setter.join();
  ASSERT_FALSE(r);
  // A cancelled call cannot be told from a timed-out one by its message, and the log line is the
  // same as well.
  EXPECT_EQ(r.error().message, i18n::tr("job.timeout"));
  auto log = desktop_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find(" · 超时击杀（或进程态不可查）"), std::string::npos);
}

TEST_F(Runner, InputIsWrittenExactlyOrAsOneLine) {
  answer({{"stdout", {"{}"}}});
  const std::string text = "第一行\n  second line without end";
  // `Feed::exact` passes the bytes as they are. The second call leaves the feed at its default,
  // which adds one newline at the end and leaves the newline inside the text alone.
  ASSERT_TRUE(jobs::call({"ai", "apply-spans"}, {.limit = 20s, .input = text, .feed = jobs::Feed::exact}));
  ASSERT_TRUE(jobs::call({"collab", "link-info", "-"}, {.limit = 20s, .input = text}));
  ASSERT_TRUE(jobs::call({"engine", "status"}, {.limit = 20s}));
  auto calls = this->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["stdin"], text);
  EXPECT_EQ(calls[1]["stdin"], text + "\n");
  EXPECT_EQ(calls[2]["stdin"], "");  // the null device
}

TEST_F(Runner, OutputAtTheCapIsRefused) {
  // Output of exactly the cap is already refused, so the most a call can take is one byte less.
  // Blanks alone would otherwise be unreadable, so the size is judged before the content.
  answer({{"stdout_repeat", {{"text", " "}, {"bytes", jobs::kStdoutCap}}}});
  auto r = jobs::call({"x"}, {.limit = 60s});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FailureKind::output_too_big);
  EXPECT_EQ(r.error().message, i18n::tr("job.output_too_big"));
  EXPECT_NE(desktop_log().at(0).find(" · stdout 超上限被截断"), std::string::npos);
}

TEST_F(Runner, CaptureGivesTheBytesAndAWholeReadSaysWhyItFailed) {
  answer({{"stdout_raw", "  tessomar 1.2  \n"}});
  auto bytes = jobs::capture({"version"}, {.limit = 20s});
  ASSERT_TRUE(bytes);
  // Nothing is trimmed: the blanks and the newline come back with the rest.
  EXPECT_EQ(bytes.value(), "  tessomar 1.2  \n");
  auto bad = jobs::call({"version"}, {.limit = 20s, .read = jobs::Read::whole});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, FailureKind::unreadable);
  EXPECT_EQ(bad.error().message.rfind(i18n::tr("job.bad_json").substr(0, 6), 0), 0u) << bad.error().message;
  EXPECT_NE(desktop_log().back().find(" · JSON 解析失败: "), std::string::npos);

  // Readable JSON does not save a call whose exit status is not 0.
  answer({{"stdout", {"[1,2]"}}, {"exit", 3}});
  auto failed = jobs::capture({"x"}, {.limit = 20s});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, FailureKind::failed);
}

TEST_F(Runner, AnUncodedFailureTakesTheLastErrorMessage) {
  struct Case {
    const char* entry;
    std::string want;
  };
  // The last error object decides. When its message is blank, the error stream is used and not the
  // earlier object's message, so the second row gives the tail. A message that is not blank keeps
  // its outer spaces.
  const Case cases[] = {
      {R"({"stdout":["{\"error\":{\"message\":\"早的\"}}","{\"error\":{\"message\":\"晚的\"}}"],"exit":1})", "晚的"},
      {R"({"stdout":["{\"error\":{\"message\":\"早的\"}}","{\"error\":{\"message\":\"  \"}}"],"stderr":"尾巴","exit":1})",
       "尾巴"},
      {R"({"stdout":["{\"error\":{\"message\":\" 留空格 \"}}"],"exit":1})", " 留空格 "},
      {R"({"exit":4})", i18n::trf("job.exit_nonzero", {{"s", i18n::trf("job.exit_code", {{"n", "4"}})}})},
  };
  for (const auto& c : cases) {
    answer(json::parse(c.entry));
    auto r = jobs::capture({"x"}, {.limit = 20s});
    ASSERT_FALSE(r) << c.entry;
    EXPECT_EQ(r.error().kind, FailureKind::failed) << c.entry;
    EXPECT_EQ(r.error().message, c.want) << c.entry;
  }
}

TEST(ExportLanding, ReadFromTheLastLine) {
  // Only the last line counts, so old.pdf is passed over. Fields of the wrong type are tolerated:
  // the number 1 is left out of the list, and a string where a list belongs gives an empty one.
  auto landing = jobs::last_landing(
      "{\"path\":\"/x/old.pdf\"}\n{\"path\":\"/x/书.pdf\",\"renamed\":true,\"page_setup_yielded\":[\"a\",1,\"b\"],"
      "\"dangling_anchors\":\"no\"}\n");
  ASSERT_TRUE(landing);
  EXPECT_EQ(landing->path, "/x/书.pdf");
  EXPECT_TRUE(landing->renamed);
  EXPECT_EQ(landing->page_setup_yielded, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(landing->dangling_anchors.empty());

  // Only a JSON true counts as renamed; the string "yes" does not.
  EXPECT_FALSE(jobs::last_landing(R"({"path":"/x/a.pdf","renamed":"yes"})")->renamed);
  // An empty path on the last line means no landing at all; the good path on the line before is
  // not used instead.
  EXPECT_FALSE(jobs::last_landing("{\"path\":\"/x/a.pdf\"}\n{\"path\":\"\"}"));
  EXPECT_FALSE(jobs::last_landing("no JSON at all"));
}

}  // namespace
