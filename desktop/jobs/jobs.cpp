#include "desktop/jobs/jobs.h"

#include <thread>

#include "common/utf8.h"
#include "desktop/i18n/i18n.h"
#include "desktop/jobs/job_log.h"

namespace tessomar_desktop::jobs {

namespace process = tessomar_common::process;
namespace utf8 = tessomar_common::utf8;

namespace {

std::optional<std::string> text_at(const Json& value, const char* outer, const char* inner) {
  if (!value.is_object()) return std::nullopt;
  auto o = value.find(outer);
  if (o == value.end() || !o->is_object()) return std::nullopt;
  auto i = o->find(inner);
  if (i == o->end() || !i->is_string()) return std::nullopt;
  return i->get<std::string>();
}

bool has_error_key(const Json& value) { return value.is_object() && value.contains("error"); }

std::optional<Json> parse_whole(std::string_view bytes) {
  Json v = Json::parse(bytes, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// The parser's own description of why `bytes` is not one JSON value, or nothing when it is.
std::optional<std::string> parse_error(std::string_view bytes, Json& out) {
  try {
    out = Json::parse(bytes);
    return std::nullopt;
  } catch (const Json::exception& e) {
    return std::string(e.what());
  }
}

JobFailure failure(std::string message) { return JobFailure{std::move(message), std::nullopt, std::nullopt}; }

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
std::optional<Json> read_output(std::string_view bytes, bool lines_mode) {
  if (!lines_mode) {
    if (auto whole = parse_whole(bytes)) return whole;
    auto lines = json_lines(bytes);
    if (lines.empty()) return std::nullopt;
    return std::move(lines.front());
  }
  auto lines = json_lines(bytes);
  if (lines.empty()) return std::nullopt;
  Json all = Json::array();
  for (auto& v : lines) all.push_back(std::move(v));
  return all;
}

// The failure of a call that exited with a status other than 0.
JobFailure failure_after_exit(std::string_view out, bool lines_mode, const std::string& tail,
                              const process::ExitStatus& status) {
  auto lines = json_lines(out);
  const Json* error_value = nullptr;
  for (const auto& v : lines) {
    if (has_error_key(v)) {
      error_value = &v;
      break;
    }
  }
  std::optional<Json> partial;
  if (lines_mode) {
    Json all = Json::array();
    for (const auto& v : lines)
      if (!has_error_key(v)) all.push_back(v);
    partial = std::move(all);
  } else {
    for (const auto& v : lines) {
      if (!has_error_key(v)) {
        partial = v;
        break;
      }
    }
  }
  if (error_value) {
    if (auto code = text_at(*error_value, "error", "code")) {
      JobFailure f;
      f.code = std::move(code);
      f.message = text_at(*error_value, "error", "message").value_or("");
      f.raw = partial ? std::move(partial) : std::optional<Json>(*error_value);
      return f;
    }
  }
  JobFailure f;
  f.message = tail.empty() ? exit_nonzero_text(status) : tail;
  f.raw = std::move(partial);
  return f;
}

}  // namespace

JobFailure JobFailure::spawn_failed() { return failure(std::string(i18n::tr("chat.answer_spawn_failed"))); }

JobFailure JobFailure::from_error_object(const std::optional<Json>& value, bool cut_off) {
  JobFailure f;
  if (value) {
    f.code = text_at(*value, "error", "code");
    if (auto message = text_at(*value, "error", "message")) {
      f.message = std::move(*message);
      f.raw = *value;
      return f;
    }
    f.raw = *value;
  }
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

Command engine_command(Args args) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe.clear();
  return engine_command_for(exe, std::move(args));
}

std::vector<Json> json_lines(std::string_view bytes) {
  std::vector<Json> out;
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

JobResult<Json> run_json_coded_in3_cmd(const Command& command, const std::optional<std::string>& input,
                                   std::chrono::nanoseconds limit, bool lines_mode, bool exact_input,
                                   const CancelFlag& cancel) {
  const Args& args = command.args;
  auto started = process::spawn(command.program, args, input ? process::Stdin::pipe : process::Stdin::null);
  if (!started) {
    std::string text = started.error().to_string();
    log_failure(args, "起进程失败: " + text, "");
    return JobResult<Json>::failed(failure(text));
  }
  process::Child child = std::move(started).value();
  process::Drain out = process::drain_thread(std::move(child.out), kStdoutCap);
  process::Drain err = process::drain_thread(std::move(child.err), kStderrCap);
  if (input) start_writer(std::move(child.in), *input, exact_input);

  auto status = process::wait_with_deadline_until(std::move(child), limit, cancel);
  if (!status) {
    log_failure(args, "超时击杀（或进程态不可查）", "");
    return JobResult<Json>::failed(failure(std::string(i18n::tr("job.timeout"))));
  }
  process::Drained drained = process::join_drain(out).value_or(process::Drained{});
  if (status->success()) {
    if (drained.truncated) {
      log_failure(args, "stdout 超上限被截断", "");
      return JobResult<Json>::failed(failure(std::string(i18n::tr("job.output_too_big"))));
    }
    auto value = read_output(drained.bytes, lines_mode);
    if (!value) {
      log_failure(args, "JSON 解析失败", "");
      return JobResult<Json>::failed(failure(std::string(i18n::tr("job.no_json"))));
    }
    return std::move(*value);
  }
  std::string tail = stderr_tail(err);
  log_failure(args, "退出码非 0: " + status->describe(), tail);
  return JobResult<Json>::failed(failure_after_exit(drained.bytes, lines_mode, tail, *status));
}

JobResult<Json> run_json_coded_in3(const Args& args, const std::optional<std::string>& input,
                                   std::chrono::nanoseconds limit, bool lines_mode, bool exact_input,
                                   const CancelFlag& cancel) {
  return run_json_coded_in3_cmd(engine_command(args), input, limit, lines_mode, exact_input, cancel);
}

JobResult<std::vector<Json>> run_ndjson_coded(const Args& args, std::chrono::nanoseconds limit) {
  auto r = run_json_coded_in3(args, std::nullopt, limit, true, false, nullptr);
  if (!r) return JobResult<std::vector<Json>>::failed(r.error());
  std::vector<Json> list;
  if (r.value().is_array()) {
    for (auto& v : r.value()) list.push_back(std::move(v));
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

std::optional<Json> run_json_until(const Args& args, std::chrono::nanoseconds limit, const CancelFlag& cancel) {
  auto bytes = run_capture_until(args, limit, cancel);
  if (!bytes) return std::nullopt;
  Json value;
  if (auto e = parse_error(*bytes, value)) {
    log_failure(args, "JSON 解析失败: " + *e, "");
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> run_text(const Args& args, std::chrono::nanoseconds limit) {
  auto bytes = run_capture_until(args, limit);
  if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
  std::string_view text = utf8::trim(*bytes);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

TextResult<std::string> run_capture_result_cmd(const Command& command, std::chrono::nanoseconds limit) {
  using R = TextResult<std::string>;
  const Args& args = command.args;
  auto started = process::spawn(command.program, args, process::Stdin::null);
  if (!started) {
    std::string text = started.error().to_string();
    log_failure(args, "起进程失败: " + text, "");
    return R::failed(text);
  }
  process::Child child = std::move(started).value();
  process::Drain out = process::drain_thread(std::move(child.out), kStdoutCap);
  process::Drain err = process::drain_thread(std::move(child.err), kStderrCap);
  auto status = process::wait_with_deadline_until(std::move(child), limit, nullptr);
  if (!status) {
    log_failure(args, "超时击杀（或进程态不可查）", "");
    return R::failed(std::string(i18n::tr("job.timeout")));
  }
  process::Drained drained = process::join_drain(out).value_or(process::Drained{});
  if (status->success()) {
    if (drained.truncated) {
      log_failure(args, "stdout 超上限被截断", "");
      return R::failed(std::string(i18n::tr("job.output_too_big")));
    }
    return std::move(drained.bytes);
  }
  std::string tail = stderr_tail(err);
  log_failure(args, "退出码非 0: " + status->describe(), tail);
  auto lines = json_lines(drained.bytes);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (auto message = text_at(*it, "error", "message")) {
      if (!utf8::is_blank(*message)) return R::failed(*message);
      break;
    }
  }
  if (!tail.empty()) return R::failed(tail);
  return R::failed(exit_nonzero_text(*status));
}

TextResult<std::string> run_capture_result(const Args& args, std::chrono::nanoseconds limit) {
  return run_capture_result_cmd(engine_command(args), limit);
}

TextResult<Json> run_json_result(const Args& args, std::chrono::nanoseconds limit) {
  auto bytes = run_capture_result(args, limit);
  if (!bytes) return TextResult<Json>::failed(bytes.error());
  Json value;
  if (auto e = parse_error(bytes.value(), value)) {
    log_failure(args, "JSON 解析失败: " + *e, "");
    return TextResult<Json>::failed(i18n::trf("job.bad_json", {{"e", *e}}));
  }
  return value;
}

TextResult<std::optional<ExportLanding>> run_result_path(const Args& args, std::chrono::nanoseconds limit) {
  using R = TextResult<std::optional<ExportLanding>>;
  auto bytes = run_capture_result(args, limit);
  if (!bytes) return R::failed(bytes.error());
  auto lines = json_lines(bytes.value());
  if (lines.empty()) return std::optional<ExportLanding>();
  const Json& last = lines.back();
  if (!last.is_object()) return std::optional<ExportLanding>();
  auto path = last.find("path");
  if (path == last.end() || !path->is_string() || path->get_ref<const std::string&>().empty()) {
    return std::optional<ExportLanding>();
  }
  auto texts = [&last](const char* key) {
    std::vector<std::string> out;
    auto it = last.find(key);
    if (it == last.end() || !it->is_array()) return out;
    for (const auto& v : *it)
      if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
  };
  ExportLanding landing;
  landing.path = path->get<std::string>();
  landing.page_setup_yielded = texts("page_setup_yielded");
  landing.dangling_anchors = texts("dangling_anchors");
  auto renamed = last.find("renamed");
  landing.renamed = renamed != last.end() && renamed->is_boolean() && renamed->get<bool>();
  return std::optional<ExportLanding>(std::move(landing));
}

}  // namespace tessomar_desktop::jobs
