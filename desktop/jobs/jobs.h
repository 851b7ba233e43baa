#pragma once
// The runner through which every feature calls the companion program `tessomar`.
//
// Argument conventions every caller follows: `--json` first (except `ai capabilities` and
// `auth logout`), then `--project <absolute root>` for a command about one project, then the group,
// the verb and its flags. Values that come from the author or from outside (titles, names, queries,
// reasons, links) never stand where the companion could read them as a flag: they go as
// `--key=value`, after a `--`, or on standard input (a lone `-` as a value means "read it from
// standard input").
//
// One-shot runners block the calling thread until the child has ended or has been killed; call them
// off the UI thread. Streaming jobs report line by line on a channel and have no time limit. Every
// failure leaves one line in the failure log (desktop/jobs/job_log.h). No child started here outlives
// its call or job unreaped. All functions may run concurrently on any threads.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/channel.h"
#include "common/process.h"
#include "common/strict_json.h"
#include "common/word_table.h"

namespace tessomar_desktop::jobs {

using namespace std::chrono_literals;
// An answer of the companion as the strict reader reads it; each caller reads its own record from it.
using Value = tessomar_common::strict_json::Value;
using Args = std::vector<std::string>;
using tessomar_common::process::CancelFlag;
using tessomar_common::Fd;
using tessomar_common::process::ReapLatch;

// Byte caps of the drained streams of one call.
inline constexpr std::size_t kStdoutCap = 67108864;
inline constexpr std::size_t kStderrCap = 1048576;
// The most standard-input text a streaming job writes itself (it writes before reading the
// output, so more than a pipe buffer could block the child and the reader against each other).
inline constexpr std::size_t kStreamInputLimit = 16384;
// How long a cancel waits for the reaping before it sends the final event itself.
inline constexpr std::chrono::milliseconds kCancelWatch = 5s;

// A value or a failure.
template <class T, class E>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  static Outcome failed(E error) { return Outcome(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const E& error() const& { return std::get<1>(v_); }

 private:
  template <std::size_t I, class V>
  Outcome(std::in_place_index_t<I> i, V&& v) : v_(i, std::forward<V>(v)) {}
  std::variant<T, E> v_;
};

// What kind of failure a companion call ended in; the message says it to the author.
enum class FailureKind : std::uint8_t {
  not_started,     // the companion could not be started (`start_failure`)
  timed_out,       // the time limit passed or the caller's cancel flag was set
  output_too_big,  // the output reached its cap
  unreadable,      // the output held no value, or not the record the command answers with
  refused,         // the companion's error object with a machine code (`code`)
  failed,          // any other unsuccessful end: the companion's message, its error stream or its exit status
  cut_off,         // a streamed answer that stopped partway
};

// A failed companion call. `code` is the companion's dotted machine code from its `error` object
// (`sync.<x>`, `collab.<x>`, `link.<x>`) and is absent for every failure the runner detects itself;
// callers map it to their own kinds through `code_kind` and fall back to `message`. `raw` is what
// the child printed besides its error, or the error object itself; absent when nothing was read.
struct JobFailure {
  FailureKind kind = FailureKind::failed;
  std::string message;
  std::optional<std::string> code;
  std::optional<Value> raw;

  // A failure of `kind` with its text for the author, without a code or raw output.
  static JobFailure of(FailureKind kind, std::string message);
  // A chat answer whose job could not be started.
  static JobFailure spawn_failed();
  // A chat answer's failure read from the companion's last JSON value; `cut_off` when the answer
  // stopped partway.
  static JobFailure from_error_object(const std::optional<Value>& value, bool cut_off);
};

template <class T>
using JobResult = Outcome<T, JobFailure>;

// The `error` object of an answer line, as far as it holds texts: the companion's machine code and
// its message for the author.
struct ErrorObject {
  std::optional<std::string> code;
  std::optional<std::string> message;
};
// The error object of `value`: none unless `value` is an object with an `error` key; the code and
// the message only where `error` is an object holding them as texts.
std::optional<ErrorObject> read_error_object(const Value& value);

// The kind `table` gives the failure's companion code; none without a code or for one the table
// does not hold.
template <class Kind, std::size_t N>
std::optional<Kind> code_kind(const JobFailure& failure, const std::pair<std::string_view, Kind> (&table)[N]) {
  if (!failure.code) return std::nullopt;
  return tessomar_common::value_of_word(table, *failure.code);
}

// The program path and the argument vector of one companion call. The `_cmd` forms of the runners
// take one directly; the others build it with `engine_command`.
struct Command {
  std::filesystem::path program;
  Args args;
};

// The companion installed beside the running application (`<executable folder>/tessomar`), with
// `args` appended. Never searches PATH or other folders; a companion that is missing there makes
// the start fail, which the runners log and report.
Command engine_command(Args args);
// The same for an application whose executable is `exe` (empty when it cannot be told).
Command engine_command_for(const std::filesystem::path& exe, Args args);
// Points every later `engine_command` at `program` in place of the companion beside the
// application; an empty path restores that. Tests use it to see what the author is told when the
// companion is missing.
void set_companion_override(std::filesystem::path program);

// The failure of a companion that could not be started from `program` for `reason` (the system's
// text): a sentence for the author naming the path looked at, which says the program is missing
// when nothing is there.
JobFailure start_failure(const std::filesystem::path& program, std::string_view reason);

// The value of every line of `bytes` (decoded with invalid sequences replaced) that parses as one
// JSON value, in order; other lines are skipped.
std::vector<Value> json_lines(std::string_view bytes);

// The full one-shot runner. `input` is written to the child's standard input (exactly when
// `exact_input`, else as one line plus a line feed); without it the child reads the null device.
// `lines_mode` returns every JSON line of the output as one array, otherwise the one value the
// output holds. Setting `cancel` ends the call as if `limit` had passed. Exit status 0 is success
// whatever the value holds, an `error` key included: the caller decides.
JobResult<Value> run_json_coded_in3(const Args& args, const std::optional<std::string>& input,
                                   std::chrono::nanoseconds limit, bool lines_mode, bool exact_input,
                                   const CancelFlag& cancel = nullptr);
JobResult<Value> run_json_coded_in3_cmd(const Command& command, const std::optional<std::string>& input,
                                   std::chrono::nanoseconds limit, bool lines_mode, bool exact_input,
                                   const CancelFlag& cancel = nullptr);
// Every JSON line of the output, no input, no cancel flag.
JobResult<std::vector<Value>> run_ndjson_coded(const Args& args, std::chrono::nanoseconds limit);

// The output bytes of a child that exited with status 0; nothing on any failure (logged).
std::optional<std::string> run_capture_until(const Args& args, std::chrono::nanoseconds limit,
                                             const CancelFlag& cancel = nullptr);
std::optional<std::string> run_capture_until_cmd(const Command& command, std::chrono::nanoseconds limit,
                                             const CancelFlag& cancel = nullptr);
// The whole output as one JSON value; nothing on any failure.
std::optional<Value> run_json_until(const Args& args, std::chrono::nanoseconds limit,
                                   const CancelFlag& cancel = nullptr);
// The output as text trimmed of surrounding white space; nothing when it is not UTF-8, empty, or
// the call failed.
std::optional<std::string> run_text(const Args& args, std::chrono::nanoseconds limit);

// The output bytes, or a failure whose message is the companion's own when it gave one; these
// failures carry no `code` and no `raw`.
JobResult<std::string> run_capture_result(const Args& args, std::chrono::nanoseconds limit);
JobResult<std::string> run_capture_result_cmd(const Command& command, std::chrono::nanoseconds limit);
// The whole output as one JSON value, or a failure as `run_capture_result` gives it.
JobResult<Value> run_json_result(const Args& args, std::chrono::nanoseconds limit);

// Where an export landed, read from the last JSON line of the companion's answer.
struct ExportLanding {
  std::string path;
  std::vector<std::string> page_setup_yielded;
  std::vector<std::string> dangling_anchors;
  // Formulas typeset as placeholders ("card：formula"), and characters no font has ("ആ U+0D06").
  std::vector<std::string> unrendered_formulas;
  std::vector<std::string> missing_glyphs;
  bool renamed = false;
  // The layout asked for could not be used (a deleted style) and the default one was.
  bool layout_fallback = false;
};
// One landing record, read leniently: `path` where it is a text (else empty), `renamed` only when
// the JSON value true, and the text elements of the lists (other elements, a missing key or a
// list that is none give nothing); `layout_fallback` when a text `notice` is there.
ExportLanding read_export_landing(const Value& line);
// The landing record of the output's last JSON line; nothing when it names no non-empty path; or
// a failure as `run_capture_result` gives it.
JobResult<std::optional<ExportLanding>> run_result_path(const Args& args, std::chrono::nanoseconds limit);

// What a streaming job reports: any number of `Line`s (a line of standard output without its line
// feed, invalid UTF-8 replaced, a carriage return kept), then `End` (`ok` when the child exited with
// status 0; `text` the bytes of its standard error as they came, at most `kStderrCap`). After a
// cancel a second `End` can follow; the first ends the job for the receiver.
struct StreamEvent {
  enum class Kind { Line, End };
  Kind kind = Kind::End;
  std::string text;
  bool ok = false;

  static StreamEvent Line(std::string text) { return {Kind::Line, std::move(text), false}; }
  static StreamEvent End(bool ok, std::string err = {}) { return {Kind::End, std::move(err), ok}; }
};
using EventSender = tessomar_common::Sender<StreamEvent>;

// The child of a streaming job, shared between the job's reader thread (which reaps it) and
// cancels (which kill it). The pid stays killable until the reader has reaped the child.
struct ChildSlot {
  std::mutex mutex;
  pid_t pid = -1;
  bool reaped = false;
};

// A running streaming job. Dropping it does not stop the job; `cancel_and_reap` does.
class JobHandle {
 public:
  JobHandle(EventSender events, std::shared_ptr<ChildSlot> child, std::shared_ptr<ReapLatch> reaped)
      : events_(std::move(events)), child_(std::move(child)), reaped_(std::move(reaped)) {}

  // Kills the child now and returns a share of the job's latch, set once the child is reaped. If
  // the latch is still unset after `watch`, a watcher thread sends `End` with `ok` false itself, so
  // the receiver's loop ends even when the reaping is slow.
  std::shared_ptr<ReapLatch> cancel_and_reap(std::chrono::nanoseconds watch = kCancelWatch);

  const std::shared_ptr<ReapLatch>& reaped() const { return reaped_; }

 private:
  EventSender events_;
  std::shared_ptr<ChildSlot> child_;
  std::shared_ptr<ReapLatch> reaped_;
};

struct StreamJob {
  JobHandle job;
  // The child's standard input in hold mode; the caller writes to it and closes it.
  std::optional<Fd> input;
};

// Starts a streaming job whose events go to `events`. Non-empty `input` (at most
// `kStreamInputLimit` bytes) is written by the job itself as one line; present empty input selects
// hold mode, in which the child's standard input is handed to the caller; absent input gives the
// child the null device. Nothing when the input is too long or the child cannot start (both
// logged; no event is sent and `events` is released).
std::optional<StreamJob> spawn_stream_in(const Args& args, const std::optional<std::string>& input,
                                         EventSender events);
std::optional<StreamJob> spawn_stream_in_cmd(const Command& command, const std::optional<std::string>& input,
                                         EventSender events);
// The same, saying why a child could not be started (`start_failure`); an input that is too long
// is refused as `unreadable`.
JobResult<StreamJob> spawn_stream_job(const Command& command, const std::optional<std::string>& input,
                                      EventSender events);
// `spawn_stream_in` in hold mode.
std::optional<StreamJob> spawn_stream_hold_stdin(const Args& args, EventSender events);

// The receipt a cloud-backup on/off stream ends with: the book's lineage, and the room of a book
// that went into backup.
struct BackupReceipt {
  std::string lineage;
  std::optional<std::string> room;
  bool operator==(const BackupReceipt&) const = default;
};
// How a cloud-backup on/off stream ended: its receipt, or a failure with its message and the
// companion's code when it gave one.
using StreamEnd = Outcome<BackupReceipt, JobFailure>;
// Reads a finished stream that turned backup off (receipt: `off` true and a text `lineage`).
StreamEnd read_backup_off_end(bool ok, const std::vector<std::string>& lines);
// Reads a finished stream that turned backup on (receipt: `on` true, text `lineage` and `room`).
StreamEnd read_backup_on_end(bool ok, const std::vector<std::string>& lines);

// Five shared flags with which the window marks late answers of background jobs void.
class VoidFlags {
 public:
  VoidFlags();
  // Voids the request in flight for flag `which` (0 to 4) and returns the fresh flag of the new
  // request, which may also serve as a runner's cancel flag.
  CancelFlag renew(std::size_t which);
  const CancelFlag& current(std::size_t which) const { return flags_.at(which); }

 private:
  std::array<CancelFlag, 5> flags_;
};

}  // namespace tessomar_desktop::jobs
