/*
 * Reads a JSON script of canned answers, picks the first entry whose match list begins the call's
 * arguments, and acts it out directly on file descriptors 1 and 2. The environment is looked up
 * anew on each call, so no state is kept between lookup, logging and playing. Standard input is
 * not read here: entry_reads_stdin says whether it should be, and the text, or nullopt when it was
 * left unread, is then handed to log_call and play. Parsing is strict, and a script that does not
 * parse gives a failure in place of an entry.
 */
#include "companion/script.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/fd.h"
#include "common/strict_json.h"

namespace tessomar_standin {

using nlohmann::json;
namespace strict_json = tessomar_common::strict_json;
using tessomar_common::Error;
using tessomar_common::Result;

namespace {

// Keeps a field's value in `out`, or its failure in `failed` when no earlier field failed.
template <class T>
void take(Result<T> read, T& out, std::optional<Error>& failed) {
  if (failed) return;
  if (read) {
    out = std::move(read).value();
  } else {
    failed = std::move(read).error();
  }
}

// Chosen for optional fields. The value is read into a plain T first, and `out` is set only when
// nothing has failed, so a field that was never read stays nullopt.
template <class T>
void take(Result<T> read, std::optional<T>& out, std::optional<Error>& failed) {
  T value{};
  take(std::move(read), value, failed);
  if (!failed) out = std::move(value);
}

// The struct's own defaults are the fallbacks: {"bytes": 5} alone keeps the text "x" and stands
// for "xxxxx".
Result<Repeat> read_repeat(const strict_json::Value& value) {
  Result<strict_json::Record> r =
      strict_json::Record::read(value, "Repeat", {"text", "bytes"}, strict_json::Unknown::refuse);
  if (!r) return std::move(r).error();
  Repeat out;
  std::optional<Error> failed;
  take(r->string_or("text", out.text), out.text, failed);
  take(r->u64_or("bytes", out.bytes), out.bytes, failed);
  if (failed) return std::move(*failed);
  return out;
}

// A new field needs its name in this list as well as a take line below, since unknown names are
// refused. Reading goes on after a failure, but take keeps the first error, and that one is
// returned.
Result<ScriptEntry> read_entry(const strict_json::Value& value) {
  Result<strict_json::Record> r = strict_json::Record::read(
      value, "ScriptEntry",
      {"match", "read_stdin", "delay_ms", "delay_until", "hold_stdout_until", "stdout", "line_delay_ms", "stdout_raw",
       "stdout_repeat", "echo_stdin", "stderr", "stderr_repeat", "close_output", "then_touch", "hang", "signal", "exit"},
      strict_json::Unknown::refuse);
  if (!r) return std::move(r).error();
  ScriptEntry e;
  std::optional<Error> failed;
  take(r->strings_or_empty("match"), e.match, failed);
  take(r->bool_or("read_stdin", e.read_stdin), e.read_stdin, failed);
  take(r->i64_or("delay_ms", e.delay_ms), e.delay_ms, failed);
  // Read only when the key is present: nullopt is how play knows that there is nothing to wait
  // for. The other optional fields follow the same pattern.
  if (r->get("delay_until")) take(r->required_string("delay_until"), e.delay_until, failed);
  if (r->get("hold_stdout_until")) take(r->required_string("hold_stdout_until"), e.hold_stdout_until, failed);
  take(r->strings_or_empty("stdout"), e.stdout_lines, failed);
  take(r->i64_or("line_delay_ms", e.line_delay_ms), e.line_delay_ms, failed);
  if (r->get("stdout_raw")) take(r->required_string("stdout_raw"), e.stdout_raw, failed);
  if (const strict_json::Value* v = r->get("stdout_repeat")) take(read_repeat(*v), e.stdout_repeat, failed);
  take(r->bool_or("echo_stdin", e.echo_stdin), e.echo_stdin, failed);
  if (r->get("stderr")) take(r->required_string("stderr"), e.stderr_text, failed);
  if (const strict_json::Value* v = r->get("stderr_repeat")) take(read_repeat(*v), e.stderr_repeat, failed);
  take(r->bool_or("close_output", e.close_output), e.close_output, failed);
  if (r->get("then_touch")) take(r->required_string("then_touch"), e.then_touch, failed);
  take(r->bool_or("hang", e.hang), e.hang, failed);
  if (r->get("signal")) take(r->i64_or("signal", 0), e.signal, failed);
  take(r->i64_or("exit", e.exit), e.exit, failed);
  if (failed) return std::move(*failed);
  return e;
}

void sleep_ms(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls every 10 ms with no time limit, so the call lasts until something creates the path.
void wait_for_file(const std::string& path) {
  while (::access(path.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Writes from a block of whole copies, at least 64 KiB long, to keep the number of writes low.
// With the text "abc" the block is 65538 bytes, so 70000 bytes go out as 65538 and then 4462. Each
// write starts at the head of the block, so the pattern runs on unbroken; the last copy may be cut
// short.
void write_repeat(int fd, const Repeat& repeat) {
  // An empty text would never fill the block, and the loop below would not end.
  if (repeat.text.empty()) return;
  std::string block;
  while (block.size() < 65536) block += repeat.text;
  for (std::uint64_t left = repeat.bytes; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (!tessomar_common::write_all(fd, std::string_view(block).substr(0, n))) return;
    left -= n;
  }
}

bool matches(const ScriptEntry& entry, const std::vector<std::string>& args) {
  // std::equal reads as many arguments as the entry has texts, so a shorter call must be turned
  // away first.
  if (entry.match.size() > args.size()) return false;
  return std::equal(entry.match.begin(), entry.match.end(), args.begin());
}

}  // namespace

Result<std::vector<ScriptEntry>> read_script(std::string_view json) {
  Result<strict_json::Value> script = strict_json::parse(json);
  if (!script) return std::move(script).error();
  return strict_json::read_list(*script, read_entry);
}

ScriptLookup find_script_entry(const std::vector<std::string>& args) {
  ScriptLookup out;
  const char* path = std::getenv("TESSOMAR_STANDIN_SCRIPT");
  // An empty variable counts as unset: no entry and no failure.
  if (!path || !*path) return out;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that did not open is reported as such, while an empty one still goes to the parser.
  Result<std::vector<ScriptEntry>> script =
      in ? read_script(text.str()) : Result<std::vector<ScriptEntry>>(Error::msg("读不到文件"));
  if (!script) {
    out.failure = Failure{"standin.bad_script",
                          std::string("替身脚本读不懂：") + path + "（" + script.error().to_string() + "）", kExitInternal};
    return out;
  }
  for (ScriptEntry& entry : *script) {
    // File order decides, so a narrow entry must stand before a wider one: an entry matching
    // ["find"] placed first would also answer every call meant for ["find", "--cards"].
    if (matches(entry, args)) {
      out.entry = std::move(entry);
      break;
    }
  }
  return out;
}

// Without an entry the real command answers, and the input is read for it.
bool entry_reads_stdin(const std::optional<ScriptEntry>& entry) { return !entry || entry->read_stdin; }

void log_call(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  const char* path = std::getenv("TESSOMAR_STANDIN_LOG");
  if (!path || !*path) return;
  // A passphrase given on standard input is a secret: the log tells only that one came.
  const bool secret = std::find(args.begin(), args.end(), "--passphrase-stdin") != args.end();
  // Null means the input was not read; input that was read but empty is logged as "".
  json line = {{"args", args}, {"stdin", !input ? json(nullptr) : secret ? json("<passphrase>") : json(*input)}};
  // Arguments and input may hold bytes that are not UTF-8, on which dump would throw by default;
  // here they are replaced.
  std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // O_APPEND puts each write at the current end of the file, so calls running at the same time do
  // not overwrite each other's lines.
  tessomar_common::Fd fd(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (fd.valid()) (void)tessomar_common::write_all(fd.get(), text);
}

// The steps follow the order documented in the header. Output goes straight to the descriptors,
// with no stream buffer to flush before a hang, a signal or a close.
int play(const ScriptEntry& entry, const std::optional<std::string>& input) {
  sleep_ms(entry.delay_ms);
  if (entry.delay_until) wait_for_file(*entry.delay_until);
  if (entry.hold_stdout_until) {
    // The child inherits descriptors 1 and 2, so a reader of the pipes sees no end of file while
    // it waits, even after this process has closed them or exited. The parent goes straight on
    // with the answer.
    if (::fork() == 0) {
      wait_for_file(*entry.hold_stdout_until);
      ::_exit(0);
    }
  }
  for (const std::string& line : entry.stdout_lines) {
    (void)tessomar_common::write_all(1, line + "\n");
    sleep_ms(entry.line_delay_ms);
  }
  if (entry.stdout_raw) (void)tessomar_common::write_all(1, *entry.stdout_raw);
  if (entry.stdout_repeat) write_repeat(1, *entry.stdout_repeat);
  if (entry.echo_stdin && input) (void)tessomar_common::write_all(1, *input);
  if (entry.stderr_text) (void)tessomar_common::write_all(2, *entry.stderr_text);
  if (entry.stderr_repeat) write_repeat(2, *entry.stderr_repeat);
  // The reader gets its end of file here while the process is still alive, unless the child forked
  // above holds the streams open.
  if (entry.close_output) {
    ::close(1);
    ::close(2);
  }
  if (entry.then_touch) {
    // Without O_TRUNC, a file already at the path keeps its content.
    const tessomar_common::Fd touched(::open(entry.then_touch->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  if (entry.hang) {
    // pause returns after a handled signal, hence the loop.
    for (;;) ::pause();
  }
  if (entry.signal) {
    // The default action is restored first, so that an ignored or handled signal still takes its
    // normal effect on the process.
    const int sig = static_cast<int>(*entry.signal);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  return static_cast<int>(entry.exit);
}

}  // namespace tessomar_standin
