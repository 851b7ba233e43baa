// The long-card road without the window: the capabilities, the plan answer, the streamed lines, the
// partial-result note, the release schedule, and the card text's private file and its sweep.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <numeric>

#include "common/tests/support.h"
#include "desktop/ai/long_run.h"
#include "desktop/i18n/i18n.h"

namespace {

using namespace tessomar_desktop::ai;
namespace fs = std::filesystem;

// `analyze` and `typeset` are raw JSON objects, so a case can break one capability while check
// stays at 5000 and coach at 0.
std::string caps_text(std::string_view analyze, std::string_view typeset, int version = 1) {
  return R"({"version":)" + std::to_string(version) + R"(,"capabilities":{"check":{"inputMax":5000},"coach":{"inputMax":0},"analyze":)" +
         std::string(analyze) + R"(,"typeset":)" + std::string(typeset) + "}}";
}

TEST(LongRun, ReadsTheCapabilitiesOrNone) {
  // The limits are held in the order check, coach, analyze, typeset. Coach's 0 is a valid limit
  // and is handed back as 0, not replaced by a default.
  const auto usable = parse_caps(tsm_test::parse_json(caps_text(R"({"inputMax":3000})", R"({"inputMax":2000,"hintMax":500})")));
  ASSERT_TRUE(usable);
  EXPECT_EQ(usable->input_max, (std::array<std::uint64_t, 4>{5000, 0, 3000, 2000}));
  EXPECT_EQ(usable->hint_max, 500u);
  EXPECT_EQ(long_road_limit(AiTab::coach, usable), 0u);

  // A hintMax of 0 reads as no hint limit at all, unlike an inputMax of 0, which is kept.
  const auto no_hint = parse_caps(tsm_test::parse_json(caps_text(R"({"inputMax":3000})", R"({"inputMax":2000,"hintMax":0})")));
  ASSERT_TRUE(no_hint);
  EXPECT_FALSE(no_hint->hint_max);

  // One bad entry rejects the whole answer: a version other than 1, then an inputMax that is
  // absent, negative or a string, and last an answer without version or limits.
  for (const std::string& unusable :
       {caps_text(R"({"inputMax":3000})", R"({"inputMax":1})", 2),
        caps_text(R"({})", R"({"inputMax":1})"), caps_text(R"({"inputMax":-3})", R"({"inputMax":1})"),
        caps_text(R"({"inputMax":"3000"})", R"({"inputMax":1})"), std::string(R"({"capabilities":{}})")}) {
    EXPECT_FALSE(parse_caps(tsm_test::parse_json(unusable))) << unusable;
  }
  // With no capabilities read, the limit falls back to a built-in one for the tab.
  EXPECT_EQ(long_road_limit(AiTab::check, std::nullopt), 5000u);
  EXPECT_EQ(long_road_limit(AiTab::analyze, std::nullopt), 3000u);
}

TEST(LongRun, PlanAnswerBecomesAConfirmationOnlyWhenComplete) {
  // Of the three steps only rhythm_local is left out of the count; the one without a kind still
  // counts, which gives 2. The text is counted in characters, not bytes: 3, though it takes nine
  // bytes in UTF-8.
  const auto c = read_plan_answer(
      tsm_test::parse_json(R"({"planFingerprint":"fp","estMaxBillableTokens":900,)"
           R"("steps":[{"kind":"check"},{"kind":"rhythm_local"},{"start":0}]})"),
      "card-1", "\u4e00\u4e8c\u4e09");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->steps, 2u);
  EXPECT_EQ(c->chars, 3u);
  EXPECT_EQ(c->est_tokens, 900u);
  // The confirmation holds only for the card and the text it was planned for; a change to either
  // one makes it stale.
  EXPECT_TRUE(c->matches_target("card-1", "\u4e00\u4e8c\u4e09"));
  EXPECT_FALSE(c->matches_target("card-2", "\u4e00\u4e8c\u4e09"));
  EXPECT_FALSE(c->matches_target("card-1", "\u4e00\u4e8c"));

  // An estimate given in characters is turned into tokens at four a character: 1000 becomes 4000.
  const auto by_chars = read_plan_answer(
      tsm_test::parse_json(R"({"planFingerprint":"fp","estMaxBillableChars":1000,"steps":[{"kind":"check"}]})"), "c", "x");
  ASSERT_TRUE(by_chars);
  EXPECT_EQ(by_chars->est_tokens, 4000u);

  // Each answer lacks one thing a confirmation needs: a step besides the local one, a fingerprint,
  // an estimate above zero, and steps given as an array.
  for (const char* bad : {R"({"planFingerprint":"fp","estMaxBillableTokens":9,"steps":[{"kind":"rhythm_local"}]})",
                          R"({"planFingerprint":"","estMaxBillableTokens":9,"steps":[{"kind":"check"}]})",
                          R"({"planFingerprint":"fp","estMaxBillableTokens":0,"steps":[{"kind":"check"}]})",
                          R"({"planFingerprint":"fp","estMaxBillableTokens":9,"steps":{}})"}) {
    EXPECT_FALSE(read_plan_answer(tsm_test::parse_json(bad), "c", "x")) << bad;
  }
}

TEST(LongRun, ReadsStreamLines) {
  using K = StreamLine::Kind;
  const StreamLine plan = read_stream_line(
      R"({"event":"plan","planFingerprint":"fp","steps":[{"kind":"a"},{"kind":"rhythm_local"},{"kind":"b"}]})");
  EXPECT_EQ(plan.kind, K::plan);
  EXPECT_EQ(plan.plan_fp, "fp");
  EXPECT_EQ(plan.planned, 2u);
  // Fields of the wrong type are read as absent: a numeric fingerprint becomes empty, and steps
  // that are not an array leave the planned count unset rather than 0.
  const StreamLine unnamed = read_stream_line(R"({"event":"plan","planFingerprint":7,"steps":"x"})");
  EXPECT_EQ(unnamed.plan_fp, "");
  EXPECT_FALSE(unnamed.planned);

  const StreamLine step = read_stream_line(R"({"event":"step_completed","billedTokens":100,"snapshot":{"a":1}})");
  EXPECT_EQ(step.kind, K::step);
  EXPECT_EQ(step.billed, 100u);
  EXPECT_TRUE(step.snapshot);
  // The bill and the snapshot are checked one by one: a negative bill and a snapshot that is not
  // an object are both left unset.
  const StreamLine odd = read_stream_line(R"({"event":"step_completed","billedTokens":-1,"snapshot":[1]})");
  EXPECT_FALSE(odd.billed);
  EXPECT_FALSE(odd.snapshot);

  // An error line carries no event name; the error object alone makes it a failure, and its code
  // tells a plan mismatch from other errors.
  const StreamLine failure = read_stream_line(R"({"error":{"code":"ai.plan_mismatch","message":"m"}})");
  EXPECT_EQ(failure.kind, K::failure);
  EXPECT_TRUE(failure.plan_mismatch);
  EXPECT_FALSE(read_stream_line(R"({"error":{"code":"ai.other","message":"m"}})").plan_mismatch);
  EXPECT_EQ(failure.message.text(), "m");
  EXPECT_EQ(read_stream_line(R"({"event":"failed","error":{"message":"net"}})").message.text(), "net");
  // The companion's phrase is worded by the window's tables.
  EXPECT_EQ(read_stream_line(R"({"event":"failed","error":{"message":"m","text":{"key":"said.engine_cut"}}})").message,
            i18n::Phrase::of("said.engine_cut"));
  EXPECT_EQ(read_stream_line(R"({"event":"cancelled"})").kind, K::cancelled);
  EXPECT_EQ(read_stream_line(R"({"event":"completed","data":{}})").kind, K::completed);
  // Lines that are not JSON objects, unknown events and an error that is not an object are passed
  // over, so a stray line does not count as a failure.
  for (const char* ignored : {"not json", "[1]", R"({"event":"later"})", R"({"error":"text"})", "{}"}) {
    EXPECT_EQ(read_stream_line(ignored).kind, K::ignored) << ignored;
  }
}

TEST(LongRun, PartialNoteAddsItsDetails) {
  const std::string note = "停了。";
  const auto covered = [](std::uint64_t x) { return i18n::trf("ai.partial_covered", {{"x", std::to_string(x)}}); };
  const struct {
    const char* ranges;
    // Coverage is told only when each range starts where the one before ended: 0–1200 and
    // 1200–2500 give 2500. A gap (1300), an overlap (1100), a bound that is not a number, or
    // nothing covered gives no details.
    std::string details;
  } cases[] = {
      {"[[0,1200],[1200,2500]]", covered(2500)},
      {"[[0,1200],[1300,2500]]", ""},
      {"[[0,1200],[1100,2500]]", ""},
      {"[[0,\"9\"]]", ""},
      {"[]", ""},
      {"[[0,0]]", ""},
  };
  for (const auto& c : cases) {
    const std::string event = std::string(R"({"envelope":{"artifacts":{"spans":{"coveredRanges":)") + c.ranges + "}}}}";
    const PartialNote got = partial_note(note, tsm_test::parse_json(event));
    EXPECT_EQ(got.cause, note) << c.ranges;
    EXPECT_EQ(got.details, c.details) << c.ranges;
    EXPECT_EQ(got.text(), note + c.details) << c.ranges;
  }
  // A sentence in the Latin script takes a space before the details; a Chinese one none.
  EXPECT_EQ(join_note("Stopped.", "first 5 chars covered"), "Stopped. first 5 chars covered");
  EXPECT_EQ(join_note("已停止。", "已覆盖前 5 字"), "已停止。已覆盖前 5 字");
  EXPECT_EQ(join_note("Stopped.", ""), "Stopped.");
  // The imagery detail counts missing ranges, not characters, so [0,1] and [2,3] give 2. Several
  // details are joined by a middle dot.
  const Json both = tsm_test::parse_json(
      R"({"envelope":{"steps":[{"status":"completed"},{"status":"pending"}],)"
      R"("artifacts":{"imagery":{"missingRanges":[[0,1],[2,3]]},"summary":{"status":"missing"}}}})");
  EXPECT_EQ(partial_note(note, both).text(), note + i18n::trf("ai.partial_imagery", {{"n", "2"}}) + "\u00b7" +
                                          std::string(i18n::tr("ai.partial_summary")));
  // One completed step is enough, even with others pending; a failed step does not count, nor does
  // an answer without an envelope.
  EXPECT_TRUE(has_completed_step(both));
  EXPECT_FALSE(has_completed_step(tsm_test::parse_json(R"({"envelope":{"steps":[{"status":"failed"}]}})")));
  EXPECT_FALSE(has_completed_step(tsm_test::parse_json(R"({"data":{}})")));
}

TEST(LongRun, ReleaseLooksDoubleUpToHalfAMinute) {
  std::vector<std::chrono::milliseconds> waits;
  // The wait is 200 ms doubled at each look: look 7 waits 200 × 128 = 25600 ms, and look 8 would
  // wait 51200 but is held at 30000.
  for (std::size_t i = 0; i < 11; ++i) waits.push_back(release_wait(i));
  EXPECT_EQ(waits.front(), std::chrono::milliseconds(200));
  EXPECT_EQ(waits[7], std::chrono::milliseconds(25600));
  EXPECT_EQ(waits[8], std::chrono::milliseconds(30000));
  EXPECT_EQ(waits[10], std::chrono::milliseconds(30000));
  // The slot is first called stuck at the look after 25.4 s: the waits before it add up to less
  // than 20 s.
  const auto until = [&](std::size_t n) {
    // Sums the first n waits, which is the time gone by at look n: 12.6 s for 6, still under the
    // threshold, and 25.4 s for 7.
    return std::accumulate(waits.begin(), waits.begin() + static_cast<long>(n), std::chrono::milliseconds(0));
  };
  EXPECT_LT(until(6), kStuckAfter);
  EXPECT_EQ(until(7), std::chrono::milliseconds(25400));

  // True means there is nothing left to look for. Run 4 is kept while its latch is unset; run 9 is
  // not in the set, so it is done whatever the latch says, as after a release by hand. Once the
  // latch is set, run 4 is erased and run 5 stays.
  auto latch = std::make_shared<tessomar_common::process::ReapLatch>();
  std::set<std::uint64_t> retiring{4, 5};
  EXPECT_FALSE(release_reaped_run(retiring, 4, latch));
  EXPECT_TRUE(release_reaped_run(retiring, 9, latch));
  latch->set();
  EXPECT_TRUE(release_reaped_run(retiring, 4, latch));
  EXPECT_EQ(retiring, (std::set<std::uint64_t>{5}));
}

struct LongRunFiles : ::testing::Test {
  tsm_test::TempDir dir;
  // Neither this folder nor its parent exists at the start of a test; the first private write has
  // to succeed without them.
  fs::path tmp() { return dir.path() / "root" / "tmp"; }
};

TEST_F(LongRunFiles, TheCardTextIsWrittenForTheUserAlone) {
  const fs::path file = long_run_file(tmp(), 42, 7);
  EXPECT_EQ(file.filename(), "ai-long-42-7.txt");
  // A link left at the name is replaced, never followed.
  const fs::path elsewhere = dir.path() / "elsewhere.txt";
  tsm_test::write_file(elsewhere, "theirs");
  ASSERT_TRUE(write_private_file(file, "first"));
  fs::remove(file);
  fs::create_symlink(elsewhere, file);
  ::chmod(tmp().c_str(), 0755);
  // The folder was just opened up to 0755, so this write must also narrow an existing folder back
  // to 0700, not only set the mode on one it creates.
  ASSERT_TRUE(write_private_file(file, "\u6b63\u6587"));
  EXPECT_EQ(tsm_test::read_file(file), "\u6b63\u6587");
  EXPECT_EQ(tsm_test::read_file(elsewhere), "theirs");
  // lstat looks at the name itself; stat would follow a link and report its target as a regular
  // file.
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(tmp().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // A folder that is a link is refused.
  const fs::path other_root = dir.path() / "other";
  fs::create_directories(dir.path() / "real");
  fs::create_directories(other_root);
  fs::create_directory_symlink(dir.path() / "real", other_root / "tmp");
  // Refusing must come before anything is written: the folder behind the link has to stay empty.
  EXPECT_FALSE(write_private_file(long_run_file(other_root / "tmp", 1, 1), "x"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "real"));
}

// A file goes only when it is more than 86400 seconds old: exactly a day stays, one second more is
// deleted. A time in the future stays too, and a name with another prefix or ending stays at any
// age.
TEST_F(LongRunFiles, SweepDeletesOnlyOldFilesOfLongRuns) {
  fs::create_directories(tmp());
  const auto now = fs::file_time_type::clock::now();
  const struct {
    const char* name;
    std::chrono::seconds age;
    bool stays;
  } cases[] = {
      {"ai-long-1-1.txt", std::chrono::seconds(86400), true},
      {"ai-long-1-2.txt", std::chrono::seconds(86401), false},
      {"ai-long-1-3.txt", std::chrono::seconds(-60), true},
      {"ai-long-1-4.txt.bak", std::chrono::seconds(999999), true},
      {"other-1-5.txt", std::chrono::seconds(999999), true},
  };
  for (const auto& c : cases) {
    tsm_test::write_file(tmp() / c.name, "x");
    // Ages are set against the same `now` the sweep is given, so the one-second boundary does not
    // depend on how long the test takes.
    fs::last_write_time(tmp() / c.name, now - c.age);
  }
  sweep_stale_files(tmp(), now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp() / c.name), c.stays) << c.name;
  // A folder that does not exist must be passed over without throwing.
  sweep_stale_files(dir.path() / "missing", now);
}

}  // namespace
