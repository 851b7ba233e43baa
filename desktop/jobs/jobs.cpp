#include "desktop/jobs/jobs.h"

#include <sys/wait.h>

#include <cerrno>

#include "common/answer_record.h"
#include "common/utf8.h"
#include "desktop/i18n/error_text.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/job_log.h"
#include "desktop/pool/own_threads.h"

namespace tessomar_desktop::jobs {

namespace process = tessomar_common::process;
namespace utf8 = tessomar_common::utf8;

namespace {

namespace strict_json = tessomar_common::strict_json;

std::optional<Value> parse_whole(std::string_view bytes) {
  tessomar_common::Result<Value> v = strict_json::parse(bytes);
  if (!v) return std::nullopt;
  return std::move(v).value();
}

// The whole output as one JSON value, or the reader's description of why it is not one.
tessomar_common::Result<Value> parse_answer(std::string_view bytes) { return strict_json::parse(bytes); }

Value array_of(std::vector<Value> values) {
  Value all;
  all.kind = strict_json::Kind::array;
  all.items = std::move(values);
  return all;
}

bool has_error_key(const Value& value) { return read_error_object(value).has_value(); }

// How the child ended, in the interface language (the log keeps the system's own description).
i18n::Phrase exit_nonzero_phrase(const process::ExitStatus& status) {
  const int raw = status.raw;
  i18n::Phrase how = WIFSIGNALED(raw)
                         ? i18n::Phrase::of("job.exit_signal", {i18n::Phrase::arg("n", std::to_string(WTERMSIG(raw)))})
                         : i18n::Phrase::of("job.exit_code", {i18n::Phrase::arg("n", std::to_string(WIFEXITED(raw) ? WEXITSTATUS(raw) : raw))});
  return i18n::Phrase::of("job.exit_nonzero", {i18n::Phrase::arg("s", std::move(how))});
}

void start_writer(Fd input, std::string text, bool exact) {
  // It lasts as long as the child reads: a child that never reads holds it until the child ends.
  start_own_thread(
      [input = std::make_shared<Fd>(std::move(input)), text = std::move(text), exact] {
        if (exact) {
          (void)tessomar_common::write_all(input->get(), text);
        } else {
          process::feed(std::move(*input), text);
        }
      },
      Lasts::as_long_as_its_source);
}

// The answer `read` makes of the output of a call that exited with status 0, or why there is none.
Fallible<Value> read_output(const Args& args, std::string_view bytes, Read read) {
  if (read == Read::whole) {
    tessomar_common::Result<Value> value = parse_answer(bytes);
    if (value) return std::move(value).value();
    const std::string e = value.error().to_string();
    log_failure(args, "JSON 解析失败: " + e, "");
    return Failure::of(FailureKind::unreadable, i18n::Phrase::of("job.bad_json", {i18n::Phrase::arg("e", e)}));
  }
  if (read == Read::value) {
    if (auto whole = parse_whole(bytes)) return std::move(*whole);
  }
  std::vector<Value> lines = json_lines(bytes);
  if (lines.empty()) {
    log_failure(args, "JSON 解析失败", "");
    return Failure::of(FailureKind::unreadable, i18n::Phrase::of("job.no_json"));
  }
  if (read == Read::value) return std::move(lines.front());
  return array_of(std::move(lines));
}

// The failure of a call that exited with a status other than 0: the companion's coded error, else
// the message of its last error object, else the tail of its error stream or the exit status.
Failure failure_after_exit(std::string_view out, Read read, const std::string& tail,
                           const process::ExitStatus& status) {
  const std::vector<Value> lines = json_lines(out);
  std::optional<Value> partial;
  if (read == Read::lines) {
    std::vector<Value> kept;
    for (const auto& v : lines)
      if (!has_error_key(v)) kept.push_back(v);
    partial = array_of(std::move(kept));
  } else {
    for (const auto& v : lines) {
      if (!has_error_key(v)) {
        partial = v;
        break;
      }
    }
  }
  // The companion's error stream is its own words; without one, how it ended, worded at each showing.
  const std::optional<i18n::Phrase> ended = tail.empty() ? std::optional(exit_nonzero_phrase(status)) : std::nullopt;
  const std::string fallback = ended ? ended->text() : tail;
  const auto said = [&fallback](const std::optional<std::string>& message) {
    return message && !utf8::is_blank(*message) ? *message : fallback;
  };
  const auto fell_back = [&ended](const std::optional<std::string>& message) {
    return message && !utf8::is_blank(*message) ? std::nullopt : ended;
  };
  for (const auto& v : lines) {
    std::optional<ErrorObject> error = read_error_object(v);
    if (!error || !error->code) continue;
    Failure f = Failure::of(FailureKind::refused, said(error->message));
    f.code = std::move(error->code);
    f.text = error->text ? std::move(error->text) : fell_back(error->message);
    f.raw = partial ? std::move(partial) : std::optional<Value>(v);
    return f;
  }
  std::optional<std::string> last_message;
  std::optional<i18n::Phrase> last_text;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (std::optional<ErrorObject> error = read_error_object(*it)) {
      last_message = std::move(error->message);
      last_text = std::move(error->text);
      break;
    }
  }
  Failure f = Failure::of(FailureKind::failed, said(last_message));
  f.text = last_text ? std::move(last_text) : fell_back(last_message);
  f.raw = std::move(partial);
  return f;
}

// Runs one child to its end: the output bytes when it exited with status 0, else its failure
// (`read` tells what of the output a failure keeps as `raw`).
Fallible<std::string> run_child(const Args& args, const CallOptions& options, Read read) {
  const Command command =
      options.program.empty() ? engine_command(args) : Command{options.program, args};
  const bool fed = options.input && options.feed != Feed::held;
  auto started = process::spawn(command.program, args, fed ? process::Stdin::pipe : process::Stdin::null);
  if (!started) {
    std::string text = started.error().to_string();
    log_failure(args, "起进程失败: " + text, "");
    return start_failure(command.program, started.error());
  }
  process::Child child = std::move(started).value();
  process::Drain out = process::drain_thread(std::move(child.out), kStdoutCap);
  process::Drain err = process::drain_thread(std::move(child.err), kStderrCap);
  if (fed) start_writer(std::move(child.in), *options.input, options.feed == Feed::exact);

  auto status = process::wait_with_deadline_until(std::move(child), options.limit, options.cancel);
  if (!status) {
    log_failure(args, "超时击杀（或进程态不可查）", "");
    return Failure::of(FailureKind::timed_out, i18n::Phrase::of("job.timeout"));
  }
  process::Drained drained = process::join_drain(out).value_or(process::Drained{});
  if (status->success()) {
    if (drained.truncated) {
      log_failure(args, "stdout 超上限被截断", stderr_tail(err));
      return Failure::of(FailureKind::output_too_big, i18n::Phrase::of("job.output_too_big"));
    }
    return std::move(drained.bytes);
  }
  std::string tail = stderr_tail(err);
  log_failure(args, "退出码非 0: " + status->describe(), tail);
  return failure_after_exit(drained.bytes, read, tail, *status);
}

}  // namespace

std::optional<ErrorObject> read_error_object(const Value& value) {
  if (value.kind != strict_json::Kind::object) return std::nullopt;
  const Value* error = value.find("error");
  if (error == nullptr) return std::nullopt;
  ErrorObject out;
  tessomar_common::Result<strict_json::Record> read =
      strict_json::answer_record(*error, "error", {"code", "message", "text"});
  if (!read) return out;
  out.code = text_if(*read, "code");
  out.message = text_if(*read, "message");
  if (const Value* text = strict_json::object_if(*read, "text")) out.text = i18n::read_phrase(*text);
  // The window's own words for the message, in the interface language.
  if (out.text) out.message = out.text->text();
  return out;
}

Failure answer_spawn_failure() {
  return Failure::of(FailureKind::not_started, i18n::Phrase::of("chat.answer_spawn_failed"));
}

Failure error_object_failure(const std::optional<Value>& value, bool cut_off) {
  Failure f;
  if (value) {
    std::optional<ErrorObject> error = read_error_object(*value);
    f.raw = *value;
    if (error) f.code = error->code;
    f.kind = f.code ? FailureKind::refused : FailureKind::failed;
    if (error && error->message) {
      f.message = *error->message;
      f.text = error->text;
      return f;
    }
  }
  if (!f.code && cut_off) f.kind = FailureKind::cut_off;
  f.text = i18n::Phrase::of(cut_off ? "chat.answer_no_ending" : "chat.answer_failed");
  f.message = f.text->text();
  return f;
}

Command engine_command_for(const std::filesystem::path& exe, Args args) {
  Command command;
  command.args = std::move(args);
  // Only the companion shipped with the application may run: one found on PATH or in a folder
  // above would be whatever somebody put there, and it would receive the author's texts.
  if (exe.is_absolute() && exe.has_parent_path()) command.program = exe.parent_path() / "tessomar";
  return command;
}

namespace {

std::mutex companion_override_mutex;
std::filesystem::path companion_override;

}  // namespace

void set_companion_override(std::filesystem::path program) {
  std::lock_guard lock(companion_override_mutex);
  companion_override = std::move(program);
}

Failure start_failure(const std::filesystem::path& program, const tessomar_common::Error& why) {
  std::error_code ec;
  const bool missing = program.empty() || !std::filesystem::exists(program, ec);
  const std::string path = program.empty() ? std::string("tessomar") : program.string();
  if (missing) return Failure::of(FailureKind::not_started, i18n::Phrase::of("job.companion_missing", {i18n::Phrase::arg("path", path)}));
  // A file without the right to run (or a folder in its place) is refused by the system as a
  // permission: the author learns what to put right, in the window's words.
  if (why.errnum() == EACCES || why.errnum() == ENOEXEC) {
    return Failure::of(FailureKind::not_started, i18n::Phrase::of("job.companion_not_executable", {i18n::Phrase::arg("path", path)}));
  }
  return Failure::of(FailureKind::not_started,
                     i18n::Phrase::of("job.companion_not_started",
                                      {i18n::Phrase::arg("path", path), i18n::Phrase::arg("reason", i18n::error_phrase(why))}));
}

Command engine_command(Args args) {
  {
    std::lock_guard lock(companion_override_mutex);
    if (!companion_override.empty()) return Command{companion_override, std::move(args)};
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe.clear();
  return engine_command_for(exe, std::move(args));
}

std::vector<Value> json_lines(std::string_view bytes) {
  std::vector<Value> out;
  const std::string text = utf8::lossy(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    line = utf8::trim(line);
    if (line.empty()) continue;
    if (auto v = parse_whole(line)) out.push_back(std::move(*v));
  }
  return out;
}

Fallible<Value> call(const Args& args, const CallOptions& options) {
  Fallible<std::string> bytes = run_child(args, options, options.read);
  if (!bytes) return std::move(bytes).error();
  return read_output(args, bytes.value(), options.read);
}

Fallible<Value> lines_answer(const Args& args, const std::vector<std::string>& lines, bool ok, const std::string& err) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  if (ok) return read_output(args, out, Read::lines);
  const process::Drained drained{err, false};
  std::string tail = stderr_tail_of(drained);
  log_failure(args, "流式任务没有正常结束", tail);
  // The stream tells no exit status; a job that ended badly without a word reads as exit status 1.
  return failure_after_exit(out, Read::lines, tail, process::ExitStatus{1 << 8});
}

Fallible<std::string> capture(const Args& args, const CallOptions& options) {
  return run_child(args, options, Read::value);
}

ExportLanding read_export_landing(const Value& last) {
  ExportLanding landing;
  tessomar_common::Result<strict_json::Record> read = strict_json::answer_record(
      last, "export landing",
      {"path", "page_setup_yielded", "dangling_anchors", "unrendered_formulas", "missing_glyphs", "left_out_cards",
       "flattened_cards", "renamed", "notice", "missing_fonts", "style"});
  if (!read) return landing;
  landing.path = text_if(*read, "path").value_or("");
  auto texts = [&read](std::string_view key) {
    std::vector<std::string> out;
    const Value* list = array_if(*read, key);
    if (list == nullptr) return out;
    for (const Value& v : list->items)
      if (v.is_string()) out.push_back(v.text);
    return out;
  };
  landing.page_setup_yielded = texts("page_setup_yielded");
  landing.dangling_anchors = texts("dangling_anchors");
  landing.unrendered_formulas = texts("unrendered_formulas");
  landing.missing_glyphs = texts("missing_glyphs");
  landing.left_out_cards = texts("left_out_cards");
  landing.flattened_cards = texts("flattened_cards");
  landing.renamed = flag_if(*read, "renamed").value_or(false);
  landing.layout_fallback = text_if(*read, "notice").has_value();
  landing.missing_fonts = texts("missing_fonts");
  landing.style = text_if(*read, "style").value_or("");
  return landing;
}

std::optional<ExportLanding> last_landing(std::string_view output) {
  std::vector<Value> lines = json_lines(output);
  if (lines.empty()) return std::nullopt;
  ExportLanding landing = read_export_landing(lines.back());
  if (landing.path.empty()) return std::nullopt;
  return landing;
}

}  // namespace tessomar_desktop::jobs
