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

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "companion/cli.h"

namespace tessomar_standin {

// The entry answering `args`, nothing when no script is set or none matches, or a failure when the
// script cannot be read.
struct ScriptLookup {
  std::optional<nlohmann::json> entry;
  std::optional<Failure> failure;
};
ScriptLookup find_script_entry(const std::vector<std::string>& args);

// Whether the call's standard input should be read before answering.
bool entry_reads_stdin(const std::optional<nlohmann::json>& entry);

// Appends the call to the log named by TESSOMAR_STANDIN_LOG, when set.
void log_call(const std::vector<std::string>& args, const std::optional<std::string>& input);

// Plays a script entry; returns the exit code (never returns for "hang" and "signal").
int play(const nlohmann::json& entry, const std::optional<std::string>& input);

}  // namespace tessomar_standin
