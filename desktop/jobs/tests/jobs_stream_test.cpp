#include <thread>

#include "desktop/i18n/i18n.h"
#include "desktop/jobs/jobs.h"
#include "desktop/jobs/tests/job_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace jobs = tessomar_desktop::jobs;
using jobs::StreamEvent;

class Stream : public tsm_jobs_test::StandinFixture {};

// Every event until the first `End` (included).
std::vector<StreamEvent> until_end(tessomar_common::Receiver<StreamEvent>& rx) {
  std::vector<StreamEvent> out;
  // Stops as well when nothing arrives for 20 seconds or the senders are gone, so the result can
  // be empty or lack an `End`.
  while (auto e = rx.recv_timeout(20s)) {
    out.push_back(std::move(*e));
    if (out.back().kind == StreamEvent::Kind::End) break;
  }
  return out;
}

std::vector<std::string> texts(const std::vector<StreamEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.kind == StreamEvent::Kind::Line) out.push_back(e.text);
  return out;
}

TEST_F(Stream, LinesThenEnd) {
  // Only the newline splits lines: the carriage return of "two\r" is kept, and "three", which has
  // no newline after it, still arrives as a line before the `End`.
  answer({{"stdout", {"one", "two\r"}}, {"stdout_raw", "three"}});
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  auto job = jobs::stream({"--json", "import"}, {}, std::move(tx));
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->input);
  auto events = until_end(rx);
  EXPECT_EQ(texts(events), (std::vector<std::string>{"one", "two\r", "three"}));
  ASSERT_EQ(events.back().kind, StreamEvent::Kind::End);
  EXPECT_TRUE(events.back().ok);
  // Looked at without waiting, so the child has to be reaped before the `End` is sent.
  EXPECT_TRUE(job->job.reaped()->is_set());
  EXPECT_TRUE(desktop_log().empty());
}

TEST_F(Stream, FailedJobEndsNotOkAndLogsItsTail) {
  // Output written before the failure still reaches the receiver; the error stream does not, and
  // shows up only as the tail in the log line.
  answer({{"stdout", {"{\"step\":1}"}}, {"stderr", "坏了"}, {"exit", 1}});
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  auto job = jobs::stream({"--json", "init"}, {}, std::move(tx));
  ASSERT_TRUE(job);
  auto events = until_end(rx);
  EXPECT_EQ(texts(events).size(), 1u);
  EXPECT_FALSE(events.back().ok);
  auto log = desktop_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(" · 流式作业失败/被取消 · stderr尾: 坏了"), std::string::npos) << log[0];
}

TEST_F(Stream, CancelKillsAChildThatIgnoresItsClosedInput) {
  answer({{"stdout", {"working"}}, {"hang", true}});
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  auto job = jobs::stream({"--json", "model", "pull"}, {.input = "go"}, std::move(tx));
  ASSERT_TRUE(job);
  // Waiting for the first line makes sure the child is up and has written before it is cancelled.
  auto first = rx.recv_timeout(20s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "working");
  auto latch = job->job.cancel_and_reap();
  EXPECT_TRUE(latch->wait_timeout(15s));
  auto rest = until_end(rx);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back().kind, StreamEvent::Kind::End);
  EXPECT_FALSE(rest.back().ok);
  // Input given as an option is sent as one line, so the child reads "go" with a newline added.
  EXPECT_EQ(calls().at(0)["stdin"], "go\n");
}

TEST_F(Stream, CancelAfterTheOutputClosedStillKillsTheChild) {
  const std::filesystem::path closed = dir() / "closed";
  answer({{"close_output", true}, {"then_touch", closed.string()}, {"hang", true}});
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  auto job = jobs::stream({"x"}, {}, std::move(tx));
  ASSERT_TRUE(job);
  // The child says when it has closed its output; the reader then waits for it to end.
  for (int i = 0; i < 2000 && !std::filesystem::exists(closed); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(closed));
  auto latch = job->job.cancel_and_reap();
  EXPECT_TRUE(latch->wait_timeout(15s));
  auto events = until_end(rx);
  // No line was written, so the `End` is the only event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].ok);
}

TEST_F(Stream, WatcherEndsTheJobWhenReapingIsSlow) {
  // A grandchild keeps the output open after the child is killed, until the test lets it go, so
  // the reader cannot finish before the watcher ends the job.
  const std::filesystem::path let_go = dir() / "let-go";
  answer({{"hold_stdout_until", let_go.string()}, {"stdout", {"ready"}}, {"hang", true}});
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  auto job = jobs::stream({"x"}, {}, std::move(tx));
  ASSERT_TRUE(job);
  ASSERT_EQ(rx.recv_timeout(20s)->text, "ready");
  // The job gets 200 ms to be reaped; after that the watcher sends the `End` itself.
  auto latch = job->job.cancel_and_reap(200ms);
  // Has to be received before the file is written on the next line. With the order turned round,
  // the reader could finish first and the watcher's `End` would go untested.
  auto first = rx.recv_timeout(20s);
  // Written ahead of the assertions, so that one that fails does not leave the grandchild holding
  // the output.
  tsm_test::write_file(let_go, "");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, StreamEvent::Kind::End);
  EXPECT_FALSE(first->ok);
  auto second = rx.recv_timeout(20s);  // the reader's own, once the output finally ends
  ASSERT_TRUE(second);
  // A job ended by the watcher can thus send two `End` events, and a receiver has to cope with the
  // second.
  EXPECT_EQ(second->kind, StreamEvent::Kind::End);
  EXPECT_TRUE(latch->is_set());
}

TEST_F(Stream, InputLimit) {
  answer({{"stdout", {"ok"}}});
  {
    auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
    auto job = jobs::stream({"import"}, {.input = std::string(jobs::kStreamInputLimit + 1, 'a')}, std::move(tx));
    EXPECT_FALSE(job);
    EXPECT_FALSE(rx.recv_timeout(5s));  // no event, and the only sender is gone
    EXPECT_TRUE(calls().empty());
    auto log = desktop_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" · 流式 stdin 16385 字节 > 上限 16384："), std::string::npos) << log[0];
  }
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  // Exactly 16384 bytes pass. The newline added on writing is not counted, so the child reads
  // 16385.
  const std::string input(jobs::kStreamInputLimit, 'b');
  auto job = jobs::stream({"import"}, {.input = input}, std::move(tx));
  ASSERT_TRUE(job);
  EXPECT_TRUE(until_end(rx).back().ok);
  EXPECT_EQ(calls().at(0)["stdin"], input + "\n");
}

TEST_F(Stream, HoldModeHandsTheInputToTheCaller) {
  answer({{"echo_stdin", true}});
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  // Only a held feed gives back an input handle; in `LinesThenEnd`, which asks for none, `input`
  // is empty.
  auto job = jobs::stream({"--json", "collab", "host"}, {.feed = jobs::Feed::held}, std::move(tx));
  ASSERT_TRUE(job);
  ASSERT_TRUE(job->input);
  EXPECT_TRUE(tessomar_common::process::feed(std::move(*job->input), "你好"));
  auto events = until_end(rx);
  EXPECT_EQ(texts(events), (std::vector<std::string>{"你好"}));
  EXPECT_TRUE(events.back().ok);
}

TEST_F(Stream, MissingCompanionSendsNothing) {
  auto [tx, rx] = tessomar_common::make_channel<StreamEvent>();
  auto job = jobs::stream({"x"}, {.program = "/nonexistent/tessomar"}, std::move(tx));
  // The caller learns of a failed start from the returned error alone. The channel closes without
  // an `End`, so code that waits for one must check the result first.
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().kind, tessomar_desktop::FailureKind::not_started);
  EXPECT_FALSE(rx.recv_timeout(5s));
  EXPECT_NE(desktop_log().at(0).find(" · 起进程失败: "), std::string::npos);
}

TEST(StreamEnding, Table) {
  using jobs::BackupReceipt;
  using tessomar_desktop::FailureKind;
  struct Case {
    const char* name;
    bool on;
    bool ok;
    std::vector<std::string> lines;
    std::optional<BackupReceipt> receipt;
    FailureKind kind;
    std::string message;
    std::optional<std::string> code;
  };
  const std::string bad_receipt(i18n::tr("shelf.err_bad_receipt"));
  const std::string failed(i18n::tr("shelf.err_failed"));
  // A case that ends in a receipt has no failure kind to compare.
  constexpr auto kNone = FailureKind::failed;
  // The receipt has to be the last line that is not blank: "  " after it is skipped, "done" after
  // it spoils it. Turning backup on needs a room, turning it off does not, and a repeated key
  // makes the receipt unreadable. In a failed job the error line is found even with "tail" behind
  // it. A code that is a number, 3, counts as no code, and an error object without a message gives
  // an empty one, not the general text.
  const Case cases[] = {
      {"off receipt", false, true, {"progress", R"({"off":true,"lineage":"L"})", "  "}, BackupReceipt{"L", {}}, kNone,
       "", {}},
      {"on receipt", true, true, {R"({"on":true,"lineage":"L","room":"R"})"}, BackupReceipt{"L", "R"}, kNone, "", {}},
      {"on without room", true, true, {R"({"on":true,"lineage":"L"})"}, {}, FailureKind::unreadable, bad_receipt, {}},
      {"lineage twice", true, true, {R"({"on":true,"lineage":"L","lineage":"M","room":"R"})"}, {}, FailureKind::unreadable,
       bad_receipt, {}},
      {"receipt then a line", false, true, {R"({"off":true,"lineage":"L"})", "done"}, {}, FailureKind::unreadable,
       bad_receipt, {}},
      {"error line", false, false, {"{\"error\":{\"code\":\"sync.x\",\"message\":\"没成\"}}", "tail"}, {},
       FailureKind::refused, "没成", "sync.x"},
      {"error without texts", false, false, {R"({"error":{"code":3}})"}, {}, FailureKind::failed, "", {}},
      {"no error line", false, false, {"plain"}, {}, FailureKind::failed, failed, {}},
  };
  for (const auto& c : cases) {
    auto got = c.on ? jobs::read_backup_on_end(c.ok, c.lines) : jobs::read_backup_off_end(c.ok, c.lines);
    if (c.receipt) {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(got.value(), *c.receipt) << c.name;
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().kind, c.kind) << c.name;
    EXPECT_EQ(got.error().message, c.message) << c.name;
    EXPECT_EQ(got.error().code, c.code) << c.name;
  }
}

TEST(ChatFailure, FromTheErrorObject) {
  using tessomar_desktop::FailureKind;
  using tessomar_desktop::Failure;
  auto value = [](std::string_view text) { return tessomar_common::strict_json::parse(text).value(); };
  // A code without a message makes a refusal with the general text; a message without a code,
  // below, makes a plain failure in the companion's own words. With no object at all the answer
  // counts as cut off.
  auto f = jobs::error_object_failure(value(R"({"error":{"code":"ai.busy"}})"), false);
  EXPECT_EQ(f.kind, FailureKind::refused);
  EXPECT_EQ(f.message, i18n::tr("chat.answer_failed"));
  EXPECT_EQ(f.code, "ai.busy");
  EXPECT_TRUE(f.raw);
  f = jobs::error_object_failure(value("{\"error\":{\"message\":\"引擎忙\"}}"), true);
  EXPECT_EQ(f.kind, FailureKind::failed);
  EXPECT_EQ(f.message, "引擎忙");
  EXPECT_FALSE(f.code);
  f = jobs::error_object_failure(std::nullopt, true);
  EXPECT_EQ(f.kind, FailureKind::cut_off);
  EXPECT_EQ(f.message, i18n::tr("chat.answer_no_ending"));
  EXPECT_FALSE(f.raw);
  EXPECT_EQ(jobs::answer_spawn_failure().kind, FailureKind::not_started);
  EXPECT_EQ(jobs::answer_spawn_failure().message, i18n::tr("chat.answer_spawn_failed"));
}

TEST(VoidFlags, RenewVoidsTheRequestInFlight) {
  jobs::VoidFlags flags;
  auto first = flags.renew(1);
  EXPECT_FALSE(first->load());
  // Renewing slot 1 sets the flag handed out before and puts a fresh one in its place. A request
  // that kept its old flag can so see that a later one has replaced it, while slot 0 is left
  // alone.
  auto second = flags.renew(1);
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(second->load());
  EXPECT_FALSE(flags.current(0)->load());
  EXPECT_EQ(flags.current(1), second);
}

}  // namespace
