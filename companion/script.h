#pragma once
// Test aids of the stand-in companion, both switched on by environment variables.
//
// TESSOMAR_STANDIN_LOG=<file>: each call appends one JSON line {"args":[…],"stdin":text|null}
// (null when standard input was not read) to the file, created 0600.
//
// TESSOMAR_STANDIN_SCRIPT=<file>: a JSON array of canned answers. The first entry whose "match"
// (a list of texts) is a prefix of the call's arguments answers the call instead of the real
// command; an entry without "match" answers every call. An entry may hold, played in this order:
//   "read_stdin": false        leave standard input unread (default: read it to its end first)
//   "delay_ms": n              wait before answering
//   "delay_until": path        wait before answering until a file is at path
//   "hold_stdout_until": path  a grandchild keeps both output streams open until a file is at path
//   "stdout": [lines]          each line written with a line feed, one write per line
//   "line_delay_ms": n         wait after each of those lines
//   "stdout_raw": text         written as it is (no line feed added)
//   "stdout_repeat": {"text": t, "bytes": n}   exactly n bytes made of t repeated
//   "echo_stdin": true         standard input written back to standard output
//   "stderr": text, "stderr_repeat": {"text": t, "bytes": n}   the same for standard error
//   "close_output": true       close both output streams but keep running
//   "then_touch": path         make an empty file at path once all the above is done
//   "hang": true               never end by itself (until killed)
//   "signal": n                end by signal n
//   "exit": n                  exit code (default 0)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "companion/cli.h"

namespace tessomar_standin {

// `bytes` bytes made of `text` repeated.
struct Repeat {
  std::string text = "x";
  std::uint64_t bytes = 0;
};

// One entry of the script, with the fields above (`stdout` as `stdout_lines`, `stderr` as
// `stderr_text`).
struct ScriptEntry {
  std::vector<std::string> match;
  bool read_stdin = true;
  std::int64_t delay_ms = 0;
  std::optional<std::string> delay_until;
  std::optional<std::string> hold_stdout_until;
  std::vector<std::string> stdout_lines;
  std::int64_t line_delay_ms = 0;
  std::optional<std::string> stdout_raw;
  std::optional<Repeat> stdout_repeat;
  bool echo_stdin = false;
  std::optional<std::string> stderr_text;
  std::optional<Repeat> stderr_repeat;
  bool close_output = false;
  std::optional<std::string> then_touch;
  bool hang = false;
  std::optional<std::int64_t> signal;
  std::int64_t exit = 0;
};

// The entries of a script. Every field must have its type and no other field may appear, so a
// mistyped script fails instead of answering in a way its test did not mean.
tessomar_common::Result<std::vector<ScriptEntry>> read_script(std::string_view json);

// The entry answering `args`, nothing when no script is set or none matches, or a failure when the
// script cannot be read.
struct ScriptLookup {
  std::optional<ScriptEntry> entry;
  std::optional<Failure> failure;
};
ScriptLookup find_script_entry(const std::vector<std::string>& args);

// Whether the call's standard input should be read before answering.
bool entry_reads_stdin(const std::optional<ScriptEntry>& entry);

// Appends the call to the log named by TESSOMAR_STANDIN_LOG, when set.
void log_call(const std::vector<std::string>& args, const std::optional<std::string>& input);

// Plays a script entry; returns the exit code (never returns for "hang" and "signal").
int play(const ScriptEntry& entry, const std::optional<std::string>& input);

}  // namespace tessomar_standin
