#pragma once
// The window's one error type: what kind of failure it was, for code and tests to tell apart, and
// the finished text the author reads, in the interface language. Everything above the core libraries
// that can fail answers `Fallible<T>` (a value or a `Failure`), or `Fallible<void>` when there is no
// value to give; the core's own `Result`/`Status` is turned into one where the window words it.
//
// Plain C++ without Qt: the companion runner below the window uses it too.

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/strict_json.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_desktop {

enum class FailureKind : std::uint8_t {
  // A companion call (desktop/jobs/jobs.h).
  not_started,     // the companion could not be started
  timed_out,       // the time limit passed or the caller's cancel flag was set
  output_too_big,  // the output reached its cap
  unreadable,      // the output held no value, or not the record the command answers with
  refused,         // the companion's error object with a machine code (`code`)
  failed,          // any other unsuccessful end, and the window's own work that did not go through
  cut_off,         // a streamed answer that stopped partway
  // The window's own work.
  not_written,  // a file or a preference the author's choice went to did not reach the disk
  not_trusted,  // a download that did not pass its checks (size, checksum, signature, address, entries)
};

// A failure. `message` is the finished text for the author. `code` is the companion's dotted
// machine code from its `error` object (`sync.<x>`, `collab.<x>`, `link.<x>`), absent for every
// failure the companion did not name; callers map it to their own kinds (`jobs::code_kind`) and fall
// back to `message`. `raw` is what the companion printed besides its error, or the error object
// itself; absent when nothing was read. `text` is the message as a table phrase where the companion
// sent one the tables know or the window made the failure from its own tables: `message` is it in
// the language of the moment the failure was made, and a failure kept on screen words it again at
// each showing.
struct Failure {
  FailureKind kind = FailureKind::failed;
  std::string message;
  std::optional<std::string> code;
  std::optional<tessomar_common::strict_json::Value> raw;
  std::optional<i18n::Phrase> text = std::nullopt;
  bool operator==(const Failure&) const = default;

  // The text to keep for showing: the phrase, else the finished message.
  i18n::Phrase shown() const { return text ? *text : i18n::Phrase(message); }

  // A failure of `kind` with its text for the author, without a code or raw output.
  static Failure of(FailureKind kind, std::string message);
  // A failure the window finds itself, worded from the tables and keeping the phrase, so that a
  // notice that keeps it words it again after a language switch.
  static Failure of(FailureKind kind, i18n::Phrase text);
};

// A value or a failure; `Fallible<void>`: done, or a failure.
template <class T>
using Fallible = tessomar_common::Result<T, Failure>;

}  // namespace tessomar_desktop
