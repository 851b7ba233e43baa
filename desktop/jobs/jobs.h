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
// One way to call it: `call` (a JSON answer) and `capture` (the output bytes) for one-shot calls,
// `stream` for a job that reports line by line, all three taking one `CallOptions` and answering a
// `Fallible` whose failure keeps its kind. One-shot calls block the calling thread until the child
// has ended or has been killed; call them off the UI thread. Streaming jobs report on a channel and
// have no time limit. Every failure leaves one line in the failure log (desktop/jobs/job_log.h). No
// child started here outlives its call or job unreaped. All functions may run concurrently on any
// threads.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/channel.h"
#include "common/process.h"
#include "common/strict_json.h"
#include "common/word_table.h"
#include "desktop/failure/failure.h"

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

using tessomar_desktop::Failure;
using tessomar_desktop::FailureKind;
using tessomar_desktop::Fallible;

// A chat answer whose job could not be started.
Failure answer_spawn_failure();
// A chat answer's failure read from the companion's last JSON value; `cut_off` when the answer
// stopped partway.
Failure error_object_failure(const std::optional<Value>& value, bool cut_off);

// The `error` object of an answer line, as far as it holds texts: the companion's machine code and
// its message for the author.
struct ErrorObject {
  std::optional<std::string> code;
  std::optional<std::string> message;
  std::optional<i18n::Phrase> text;  // the message as a table phrase, when sent and known
};
// The error object of `value`: none unless `value` is an object with an `error` key; the code and
// the message only where `error` is an object holding them as texts.
std::optional<ErrorObject> read_error_object(const Value& value);

// The kind `table` gives the failure's companion code; none without a code or for one the table
// does not hold.
template <class Kind, std::size_t N>
std::optional<Kind> code_kind(const Failure& failure, const std::pair<std::string_view, Kind> (&table)[N]) {
  if (!failure.code) return std::nullopt;
  return tessomar_common::value_of_word(table, *failure.code);
}

// The program path and the argument vector of one companion call.
struct Command {
  std::filesystem::path program;
  Args args;
};

// The companion installed beside the running application (`<executable folder>/tessomar`), with
// `args` appended. Never searches PATH or other folders; a companion that is missing there makes
// the start fail, which the calls log and report.
Command engine_command(Args args);
// The same for an application whose executable is `exe` (empty when it cannot be told).
Command engine_command_for(const std::filesystem::path& exe, Args args);
// Points every later `engine_command` at `program` in place of the companion beside the
// application; an empty path restores that. Tests use it to see what the author is told when the
// companion is missing.
void set_companion_override(std::filesystem::path program);

// The failure of a companion that could not be started from `program` for `why`: a sentence for the
// author in the interface language naming the path looked at, which says the program is missing
// when nothing is there and that it cannot run when it is no executable program.
Failure start_failure(const std::filesystem::path& program, const tessomar_common::Error& why);

// The value of every line of `bytes` (decoded with invalid sequences replaced) that parses as one
// JSON value, in order; other lines are skipped.
std::vector<Value> json_lines(std::string_view bytes);

// How the input of a call reaches the companion's standard input.
enum class Feed : std::uint8_t {
  line,   // the text and one line feed after it
  exact,  // the text exactly as given
  held,   // streams: the child's standard input is handed to the caller (`StreamJob::input`)
};

// What a one-shot call makes of the companion's output.
enum class Read : std::uint8_t {
  value,  // the one JSON value the output holds, or else its first line that is one
  whole,  // the whole output as one JSON value, nothing less
  lines,  // every line that is a JSON value, as one array
};

// How one companion call runs; every field is named where the call is made:
// `jobs::call(args, {.limit = 30s, .input = body, .feed = Feed::exact})`.
struct CallOptions {
  // A one-shot call is killed once this has passed. Streams have no limit.
  std::chrono::nanoseconds limit = 30s;
  // The child's standard input; without it the child reads the null device.
  std::optional<std::string> input = std::nullopt;
  Feed feed = Feed::line;
  // One-shot calls with a JSON answer.
  Read read = Read::value;
  // Setting it ends a one-shot call as if its limit had passed. Streams are stopped through their
  // handle (`JobHandle::cancel_and_reap`).
  CancelFlag cancel = nullptr;
  // The program to run; empty for the companion (`engine_command`).
  std::filesystem::path program = {};
};

// A one-shot call that blocks until the child has ended or has been killed. Exit status 0 is
// success whatever the value holds, an `error` key included: the caller decides. Any other end is a
// failure of its kind: `refused` with the companion's code and message when its output held an
// error object with a code; `failed` with the message of its last error object, else the tail of its
// error stream or the exit status; `raw` the other JSON lines of the output (as `read` reads them),
// or the error object.
Fallible<Value> call(const Args& args, const CallOptions& options);
// The same call, answering the output bytes of a child that exited with status 0; `read` is unused.
Fallible<std::string> capture(const Args& args, const CallOptions& options);

// Where an export landed, read from the last JSON line of the companion's answer.
struct ExportLanding {
  std::string path;
  std::vector<std::string> page_setup_yielded;
  std::vector<std::string> dangling_anchors;
  // Formulas typeset as placeholders ("card：formula"), and characters no font has ("ആ U+0D06").
  std::vector<std::string> unrendered_formulas;
  std::vector<std::string> missing_glyphs;
  // Cards whose text could not be read (a link out of the project, no regular file, too large),
  // by title: the export went on without them.
  std::vector<std::string> left_out_cards;
  // Cards whose lists or quotes nest deeper than a reader follows, by title: flattened there.
  std::vector<std::string> flattened_cards;
  bool renamed = false;
  // The layout asked for could not be used (a deleted style) and the default one was.
  bool layout_fallback = false;
  // Font families the style `style` names that are not installed: fallback fonts stood in.
  std::vector<std::string> missing_fonts;
  std::string style;
};
// One landing record, read leniently: `path` where it is a text (else empty), `renamed` only when
// the JSON value true, and the text elements of the lists (other elements, a missing key or a
// list that is none give nothing); `layout_fallback` when a text `notice` is there.
ExportLanding read_export_landing(const Value& line);
// The landing record of the output's last JSON line; nothing when the output holds none or it
// names no path.
std::optional<ExportLanding> last_landing(std::string_view output);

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

// The answer a one-shot call with `Read::lines` gives, made from what a streaming job of the same
// arguments sent: its lines, whether it ended well, and its error stream. A window that shows a
// job's progress line by line reads its end as the one-shot call would have.
Fallible<Value> lines_answer(const Args& args, const std::vector<std::string>& lines, bool ok, const std::string& err);

// Starts a streaming job whose events go to `events`; `limit`, `read` and `cancel` are unused.
// Input text (at most `kStreamInputLimit` bytes) is written by the job itself; `Feed::held` hands
// the child's standard input to the caller instead; else without input the child reads the null
// device. A
// failure when the input is too long (`unreadable`) or the child cannot start (`start_failure`),
// both logged; no event is sent then and `events` is released.
Fallible<StreamJob> stream(const Args& args, const CallOptions& options, EventSender events);

// The receipt a cloud-backup on/off stream ends with: the book's lineage, and the room of a book
// that went into backup.
struct BackupReceipt {
  std::string lineage;
  std::optional<std::string> room;
  bool operator==(const BackupReceipt&) const = default;
};
// How a cloud-backup on/off stream ended: its receipt, or a failure with its message and the
// companion's code when it gave one.
using StreamEnd = Fallible<BackupReceipt>;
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
