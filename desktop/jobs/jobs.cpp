#include "desktop/jobs/jobs.h"

#include <thread>

#include "common/answer_record.h"
#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/job_log.h"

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

std::string exit_nonzero_text(const process::ExitStatus& status) {
  return i18n::trf("job.exit_nonzero", {{"s", status.describe()}});
}

void start_writer(Fd input, std::string text, bool exact) {
  std::thread([input = std::move(input), text = std::move(text), exact]() mutable {
    if (exact) {
      (void)tessomar_common::write_all(input.get(), text);
    } else {
      process::feed(std::move(input), text);
    }
  }).detach();
}

// One value from the output of a call that exited with status 0.
std::optional<Value> read_output(std::string_view bytes, bool lines_mode) {
  if (!lines_mode) {
    if (auto whole = parse_whole(bytes)) return whole;
    auto lines = json_lines(bytes);
    if (lines.empty()) return std::nullopt;
    return std::move(lines.front());
  }
  auto lines = json_lines(bytes);
  if (lines.empty()) return std::nullopt;
  return array_of(std::move(lines));
}

// The failure of a call that exited with a status other than 0.
JobFailure failure_after_exit(std::string_view out, bool lines_mode, const std::string& tail,
                              const process::ExitStatus& status) {
  auto lines = json_lines(out);
  std::optional<ErrorObject> error;
  const Value* error_value = nullptr;
  for (const auto& v : lines) {
    if ((error = read_error_object(v))) {
      error_value = &v;
      break;
    }
  }
  std::optional<Value> partial;
  if (lines_mode) {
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
  if (error && error->code) {
    JobFailure f = JobFailure::of(FailureKind::refused, error->message.value_or(""));
    f.code = std::move(error->code);
    f.raw = partial ? std::move(partial) : std::optional<Value>(*error_value);
    return f;
  }
  JobFailure f = JobFailure::of(FailureKind::failed, tail.empty() ? exit_nonzero_text(status) : tail);
  f.raw = std::move(partial);
  return f;
}

}  // namespace

std::optional<ErrorObject> read_error_object(const Value& value) {
  if (value.kind != strict_json::Kind::object) return std::nullopt;
  const Value* error = value.find("error");
  if (error == nullptr) return std::nullopt;
  ErrorObject out;
  tessomar_common::Result<strict_json::Record> read = strict_json::answer_record(*error, "error", {"code", "message"});
  if (!read) return out;
  out.code = text_if(*read, "code");
  out.message = text_if(*read, "message");
  return out;
}

JobFailure JobFailure::of(FailureKind kind, std::string message) {
  JobFailure f;
  f.kind = kind;
  f.message = std::move(message);
  return f;
}

JobFailure JobFailure::spawn_failed() {
  return of(FailureKind::not_started, std::string(i18n::tr("chat.answer_spawn_failed")));
}

JobFailure JobFailure::from_error_object(const std::optional<Value>& value, bool cut_off) {
  JobFailure f;
  if (value) {
    std::optional<ErrorObject> error = read_error_object(*value);
    f.raw = *value;
    if (error) f.code = error->code;
    f.kind = f.code ? FailureKind::refused : FailureKind::failed;
    if (error && error->message) {
      f.message = *error->message;
      return f;
    }
  }
  if (!f.code && cut_off) f.kind = FailureKind::cut_off;
  f.message = std::string(i18n::tr(cut_off ? "chat.answer_no_ending" : "chat.answer_failed"));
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

JobFailure start_failure(const std::filesystem::path& program, std::string_view reason) {
  std::error_code ec;
  const bool missing = program.empty() || !std::filesystem::exists(program, ec);
  const std::string path = program.empty() ? std::string("tessomar") : program.string();
  return JobFailure::of(FailureKind::not_started,
                        missing ? i18n::trf("job.companion_missing", {{"path", path}})
                                : i18n::trf("job.companion_not_started", {{"path", path}, {"reason", reason}}));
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

JobResult<Value> run_json_coded_in3_cmd(const Command& command, const std::optional<std::string>& input,
                                   std::chrono::nanoseconds limit, bool lines_mode, bool exact_input,
                                   const CancelFlag& cancel) {
  const Args& args = command.args;
  auto started = process::spawn(command.program, args, input ? process::Stdin::pipe : process::Stdin::null);
  if (!started) {
    std::string text = started.error().to_string();
    log_failure(args, "起进程失败: " + text, "");
    return JobResult<Value>::failed(start_failure(command.program, text));
  }
  process::Child child = std::move(started).value();
  process::Drain out = process::drain_thread(std::move(child.out), kStdoutCap);
  process::Drain err = process::drain_thread(std::move(child.err), kStderrCap);
  if (input) start_writer(std::move(child.in), *input, exact_input);

  auto status = process::wait_with_deadline_until(std::move(child), limit, cancel);
  if (!status) {
    log_failure(args, "超时击杀（或进程态不可查）", "");
    return JobResult<Value>::failed(JobFailure::of(FailureKind::timed_out, std::string(i18n::tr("job.timeout"))));
  }
  process::Drained drained = process::join_drain(out).value_or(process::Drained{});
  if (status->success()) {
    if (drained.truncated) {
      log_failure(args, "stdout 超上限被截断", "");
      return JobResult<Value>::failed(
          JobFailure::of(FailureKind::output_too_big, std::string(i18n::tr("job.output_too_big"))));
    }
    auto value = read_output(drained.bytes, lines_mode);
    if (!value) {
      log_failure(args, "JSON 解析失败", "");
      return JobResult<Value>::failed(JobFailure::of(FailureKind::unreadable, std::string(i18n::tr("job.no_json"))));
    }
    return std::move(*value);
  }
  std::string tail = stderr_tail(err);
  log_failure(args, "退出码非 0: " + status->describe(), tail);
  return JobResult<Value>::failed(failure_after_exit(drained.bytes, lines_mode, tail, *status));
}

JobResult<Value> run_json_coded_in3(const Args& args, const std::optional<std::string>& input,
                                   std::chrono::nanoseconds limit, bool lines_mode, bool exact_input,
                                   const CancelFlag& cancel) {
  return run_json_coded_in3_cmd(engine_command(args), input, limit, lines_mode, exact_input, cancel);
}

JobResult<std::vector<Value>> run_ndjson_coded(const Args& args, std::chrono::nanoseconds limit) {
  auto r = run_json_coded_in3(args, std::nullopt, limit, true, false, nullptr);
  if (!r) return JobResult<std::vector<Value>>::failed(r.error());
  std::vector<Value> list;
  if (r.value().kind == strict_json::Kind::array) {
    for (auto& v : r.value().items) list.push_back(std::move(v));
  } else {
    list.push_back(std::move(r).value());
  }
  return list;
}

std::optional<std::string> run_capture_until_cmd(const Command& command, std::chrono::nanoseconds limit,
                                             const CancelFlag& cancel) {
  const Args& args = command.args;
  auto started = process::spawn(command.program, args, process::Stdin::null);
  if (!started) {
    log_failure(args, "起进程失败: " + started.error().to_string(), "");
    return std::nullopt;
  }
  process::Child child = std::move(started).value();
  process::Drain out = process::drain_thread(std::move(child.out), kStdoutCap);
  process::Drain err = process::drain_thread(std::move(child.err), kStderrCap);
  auto status = process::wait_with_deadline_until(std::move(child), limit, cancel);
  if (!status) {
    log_failure(args, "超时击杀（或进程态不可查）", "");
    return std::nullopt;
  }
  if (!status->success()) {
    log_failure(args, "退出码非 0: " + status->describe(), stderr_tail(err));
    return std::nullopt;
  }
  auto drained = process::join_drain(out);
  if (!drained) return std::nullopt;
  if (drained->truncated) {
    log_failure(args, "stdout 超上限被截断", stderr_tail(err));
    return std::nullopt;
  }
  return std::move(drained->bytes);
}

std::optional<std::string> run_capture_until(const Args& args, std::chrono::nanoseconds limit,
                                             const CancelFlag& cancel) {
  return run_capture_until_cmd(engine_command(args), limit, cancel);
}

std::optional<Value> run_json_until(const Args& args, std::chrono::nanoseconds limit, const CancelFlag& cancel) {
  auto bytes = run_capture_until(args, limit, cancel);
  if (!bytes) return std::nullopt;
  tessomar_common::Result<Value> value = parse_answer(*bytes);
  if (!value) {
    log_failure(args, "JSON 解析失败: " + value.error().to_string(), "");
    return std::nullopt;
  }
  return std::move(value).value();
}

std::optional<std::string> run_text(const Args& args, std::chrono::nanoseconds limit) {
  auto bytes = run_capture_until(args, limit);
  if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
  std::string_view text = utf8::trim(*bytes);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

JobResult<std::string> run_capture_result_cmd(const Command& command, std::chrono::nanoseconds limit) {
  using R = JobResult<std::string>;
  const Args& args = command.args;
  auto started = process::spawn(command.program, args, process::Stdin::null);
  if (!started) {
    std::string text = started.error().to_string();
    log_failure(args, "起进程失败: " + text, "");
    return R::failed(start_failure(command.program, text));
  }
  process::Child child = std::move(started).value();
  process::Drain out = process::drain_thread(std::move(child.out), kStdoutCap);
  process::Drain err = process::drain_thread(std::move(child.err), kStderrCap);
  auto status = process::wait_with_deadline_until(std::move(child), limit, nullptr);
  if (!status) {
    log_failure(args, "超时击杀（或进程态不可查）", "");
    return R::failed(JobFailure::of(FailureKind::timed_out, std::string(i18n::tr("job.timeout"))));
  }
  process::Drained drained = process::join_drain(out).value_or(process::Drained{});
  if (status->success()) {
    if (drained.truncated) {
      log_failure(args, "stdout 超上限被截断", "");
      return R::failed(JobFailure::of(FailureKind::output_too_big, std::string(i18n::tr("job.output_too_big"))));
    }
    return std::move(drained.bytes);
  }
  std::string tail = stderr_tail(err);
  log_failure(args, "退出码非 0: " + status->describe(), tail);
  auto lines = json_lines(drained.bytes);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (std::optional<ErrorObject> error = read_error_object(*it); error && error->message) {
      if (!utf8::is_blank(*error->message)) return R::failed(JobFailure::of(FailureKind::failed, *error->message));
      break;
    }
  }
  return R::failed(JobFailure::of(FailureKind::failed, tail.empty() ? exit_nonzero_text(*status) : tail));
}

JobResult<std::string> run_capture_result(const Args& args, std::chrono::nanoseconds limit) {
  return run_capture_result_cmd(engine_command(args), limit);
}

JobResult<Value> run_json_result(const Args& args, std::chrono::nanoseconds limit) {
  auto bytes = run_capture_result(args, limit);
  if (!bytes) return JobResult<Value>::failed(bytes.error());
  tessomar_common::Result<Value> value = parse_answer(bytes.value());
  if (!value) {
    const std::string e = value.error().to_string();
    log_failure(args, "JSON 解析失败: " + e, "");
    return JobResult<Value>::failed(JobFailure::of(FailureKind::unreadable, i18n::trf("job.bad_json", {{"e", e}})));
  }
  return std::move(value).value();
}

ExportLanding read_export_landing(const Value& last) {
  ExportLanding landing;
  tessomar_common::Result<strict_json::Record> read = strict_json::answer_record(
      last, "export landing",
      {"path", "page_setup_yielded", "dangling_anchors", "unrendered_formulas", "missing_glyphs", "renamed", "notice"});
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
  landing.renamed = flag_if(*read, "renamed").value_or(false);
  landing.layout_fallback = text_if(*read, "notice").has_value();
  return landing;
}

JobResult<std::optional<ExportLanding>> run_result_path(const Args& args, std::chrono::nanoseconds limit) {
  using R = JobResult<std::optional<ExportLanding>>;
  auto bytes = run_capture_result(args, limit);
  if (!bytes) return R::failed(bytes.error());
  auto lines = json_lines(bytes.value());
  if (lines.empty()) return std::optional<ExportLanding>();
  ExportLanding landing = read_export_landing(lines.back());
  if (landing.path.empty()) return std::optional<ExportLanding>();
  return std::optional<ExportLanding>(std::move(landing));
}

}  // namespace tessomar_desktop::jobs
