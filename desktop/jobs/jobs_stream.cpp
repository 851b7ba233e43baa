/*
 * Runs a companion child as a streaming job and reads the lines of a finished one as a backup
 * receipt or a failure. `stream` spawns the child and gives its pipes to a reader thread, which
 * feeds the input, sends each output line as an event, reaps the child and then sends `End`. That
 * thread and the `JobHandle` share a slot with the pid, whose lock keeps killing and reaping
 * apart, and a latch that tells a cancel's watcher the reaping is over.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "common/answer_record.h"
#include "common/fill.h"
#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/job_log.h"
#include "desktop/jobs/jobs.h"
#include "desktop/pool/own_threads.h"

namespace tessomar_desktop::jobs {

namespace process = tessomar_common::process;
namespace utf8 = tessomar_common::utf8;

namespace {

struct ReaderJob {
  EventSender events;
  Args args;
  std::string input;
  bool exact = false;
  // Stays invalid when the caller holds the child's standard input; the reader then feeds nothing.
  Fd stdin_pipe;
  Fd stdout_pipe;
  process::Drain err;
  std::shared_ptr<ChildSlot> slot;
  std::shared_ptr<ReapLatch> latch;
};

// Waits for the child to exit, then reaps it under the slot's lock, so a cancel never signals a pid
// the system may already have given to another process.
bool reap(ChildSlot& slot, ReapLatch& latch) {
  bool ok = false;
  // Waits without the lock, because a cancel needs that lock to kill the child this wait is for.
  auto exited = process::wait_exited_keep(slot.pid);
  {
    std::lock_guard lock(slot.mutex);
    if (exited) {
      auto status = process::wait_blocking(slot.pid);
      ok = status && status->success();
    }
    // Set even when a wait failed, so from here on no cancel signals this pid.
    slot.reaped = true;
  }
  latch.set();
  return ok;
}

void read_stream(ReaderJob job) {
  bool fed = true;
  // Both branches give up the pipe once the input is written, so the child can see the end of its
  // input. A failed write does not end the job: the output is still read and the child reaped, and
  // `fed` only picks the log text.
  if (job.stdin_pipe.valid() && job.exact) {
    fed = tessomar_common::write_all(job.stdin_pipe.get(), job.input).ok();
    job.stdin_pipe.reset();
  } else if (job.stdin_pipe.valid()) {
    fed = process::feed(std::move(job.stdin_pipe), job.input);
  }

  std::string pending;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(job.stdout_pipe.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // A read can end anywhere in a line, so the unfinished rest waits in `pending`. After
    // "ab\ncd", "ab" is sent and "cd" stays; a following "e\n" completes "cde". Decoding whole
    // lines also keeps a character split between two reads intact.
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      job.events.send(StreamEvent::Line(utf8::lossy(std::string_view(pending).substr(start, nl - start))));
    }
    pending.erase(0, start);
  }
  // The last line counts even without a line feed.
  if (!pending.empty()) job.events.send(StreamEvent::Line(utf8::lossy(pending)));
  // Closed before the wait: if reading stopped on an error, a child still writing would otherwise
  // block on a full pipe and never exit.
  job.stdout_pipe.reset();

  const bool ok = reap(*job.slot, *job.latch);
  process::Drained err = process::join_drain(job.err).value_or(process::Drained{});
  if (!ok) {
    log_failure(job.args, fed ? "流式作业失败/被取消" : "喂 stdin 失败（子进程可能已退出）——链接没交进去",
                stderr_tail_of(err));
  }
  job.events.send(StreamEvent::End(ok, std::move(err.bytes)));
}

namespace strict_json = tessomar_common::strict_json;

// The receipt of turning backup off: `off` the JSON value true and a text `lineage`.
std::optional<BackupReceipt> off_receipt(const Value& v) {
  tessomar_common::Result<strict_json::Record> r = strict_json::answer_record(v, "backup off receipt", {"off", "lineage"});
  // A missing flag compares unequal to true just as false does, so both are turned away.
  if (!r || strict_json::flag_if(*r, "off") != true) return std::nullopt;
  std::optional<std::string> lineage = strict_json::text_if(*r, "lineage");
  if (!lineage) return std::nullopt;
  return BackupReceipt{std::move(*lineage), std::nullopt};
}

// The receipt of turning backup on: `on` the JSON value true, a text `lineage` and a text `room`.
std::optional<BackupReceipt> on_receipt(const Value& v) {
  tessomar_common::Result<strict_json::Record> r =
      strict_json::answer_record(v, "backup on receipt", {"on", "lineage", "room"});
  if (!r || strict_json::flag_if(*r, "on") != true) return std::nullopt;
  std::optional<std::string> lineage = strict_json::text_if(*r, "lineage");
  std::optional<std::string> room = strict_json::text_if(*r, "room");
  if (!lineage || !room) return std::nullopt;
  return BackupReceipt{std::move(*lineage), std::move(room)};
}

// Only the last line that is not blank can be the receipt, and a valid one wins even when `ok` is
// false. Without it, a good exit is `unreadable`, and a bad one takes the last error object found
// in any line. For example, an error line with a code followed by the line "bye" yields no
// receipt, but with `ok` false the second search passes over "bye" and answers `refused` with that
// code.
template <class ReadReceipt>
StreamEnd judge(bool ok, const std::vector<std::string>& lines, ReadReceipt read_receipt) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (utf8::is_blank(*it)) continue;
    tessomar_common::Result<Value> v = strict_json::parse(*it);
    if (v && v->kind == strict_json::Kind::object) {
      if (std::optional<BackupReceipt> receipt = read_receipt(*v)) return std::move(*receipt);
    }
    break;
  }
  if (ok) {
    return Failure::of(FailureKind::unreadable, i18n::Phrase::of("shelf.err_bad_receipt"));
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    tessomar_common::Result<Value> v = strict_json::parse(*it);
    std::optional<ErrorObject> error = v ? read_error_object(*v) : std::nullopt;
    if (!error) continue;
    Failure f = Failure::of(error->code ? FailureKind::refused : FailureKind::failed, error->message.value_or(""));
    f.code = std::move(error->code);
    return f;
  }
  return Failure::of(FailureKind::failed, i18n::Phrase::of("shelf.err_failed"));
}

}  // namespace

Fallible<StreamJob> stream(const Args& args, const CallOptions& options, EventSender events) {
  const Command command = options.program.empty() ? engine_command(args) : Command{options.program, args};
  const bool hold = options.feed == Feed::held;
  const std::string input = hold ? std::string() : options.input.value_or("");
  // Checked before the spawn, so a refusal leaves no child behind: 16384 bytes pass, 16385 do not.
  if (input.size() > kStreamInputLimit) {
    const std::string why = tessomar_common::fill(
        "流式 stdin {} 字节 > 上限 {}：这条路的喂在读循环之前，超过一个管道缓冲会与"
        "子进程互相堵死。大输入走 `--file` 或一次性调用的 stdin",
        input.size(), kStreamInputLimit);
    log_failure(args, why, "");
    return Failure::of(FailureKind::unreadable, why);
  }
  auto started =
      process::spawn(command.program, args, hold || options.input ? process::Stdin::pipe : process::Stdin::null);
  if (!started) {
    log_failure(args, "起进程失败: " + started.error().to_string(), "");
    return start_failure(command.program, started.error());
  }
  process::Child child = std::move(started).value();
  auto slot = std::make_shared<ChildSlot>();
  // Stored before the reader thread and the handle exist, so it needs no lock.
  slot->pid = child.pid;
  auto latch = std::make_shared<ReapLatch>();

  // The error stream is drained on its own thread from the start, so a child that writes many
  // errors does not stall while the reader is busy with input or output.
  ReaderJob job{events, args, input, options.feed == Feed::exact, Fd(), std::move(child.out),
                process::drain_thread(std::move(child.err), kStderrCap), slot, latch};
  std::optional<Fd> caller_input;
  if (hold) {
    caller_input = std::move(child.in);
  } else {
    job.stdin_pipe = std::move(child.in);
  }
  // The shared pointer keeps the lambda copyable while the job itself is moved, not copied, into
  // the reader.
  start_own_thread([job = std::make_shared<ReaderJob>(std::move(job))] { read_stream(std::move(*job)); },
                   Lasts::as_long_as_its_source);
  return StreamJob{JobHandle(std::move(events), std::move(slot), std::move(latch)), std::move(caller_input)};
}

std::shared_ptr<ReapLatch> JobHandle::cancel_and_reap(std::chrono::nanoseconds watch) {
  {
    std::lock_guard lock(child_->mutex);
    // A slot that never got a child keeps pid -1, and kill(-1) would reach every process we may signal.
    if (!child_->reaped && child_->pid > 0) ::kill(child_->pid, SIGKILL);
  }
  // The watcher holds its own shares of the channel and the latch, so the handle may be gone
  // before it wakes.
  start_own_thread([events = events_, latch = reaped_, watch] {
    if (!latch->wait_timeout(watch)) events.send(StreamEvent::End(false));
  });
  return reaped_;
}

StreamEnd read_backup_off_end(bool ok, const std::vector<std::string>& lines) {
  return judge(ok, lines, off_receipt);
}

StreamEnd read_backup_on_end(bool ok, const std::vector<std::string>& lines) {
  return judge(ok, lines, on_receipt);
}

VoidFlags::VoidFlags() {
  // `renew` writes through the current pointer, so each slot needs a real flag from the start.
  for (auto& flag : flags_) flag = process::make_cancel_flag();
}

CancelFlag VoidFlags::renew(std::size_t which) {
  CancelFlag& flag = flags_.at(which);
  // The old flag is set before it is replaced: whoever still holds it sees true, while the new
  // request starts with its own flag. An index above 4 throws in `at` before anything changes.
  flag->store(true);
  flag = process::make_cancel_flag();
  return flag;
}

}  // namespace tessomar_desktop::jobs
