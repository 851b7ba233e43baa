#pragma once
// The timeline's side of the companion's `version` commands, without Qt: the argument lists the
// window sends and the readers of the answers it gets back. Every value that comes from the author
// or the project folder (a note, a card path, a moment id) goes as `--key=value`, so a value that
// starts with a dash can never be read as an option.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/jobs/jobs.h"
#include "desktop/timeline/timeline_state.h"

namespace tessomar_desktop::timeline {

using jobs::Value;
using Args = std::vector<std::string>;

// The moments kept per read of the log.
inline constexpr int kPageSize = 50;

Args status_args(const std::string& root_text);
// Without a card path, the moments of the whole project.
Args log_args(const std::string& root_text, const std::optional<std::string>& card_path);
Args enable_args(const std::string& root_text, bool accept_outer);
Args restore_args(const std::string& root_text, const std::string& moment_id, const std::string& card_path);
// The card's text, when the checkpoint carries one, goes on standard input.
Args save_args(const QueuedCheckpoint& checkpoint);
Args migrate_args(const std::string& root_text);

// Each answer below is read through the strict reader: an answer, or an element of its lists, that
// is no object or repeats a field reads as if it held nothing.

// What `version status` said: `enabled` when it was a boolean, and `needs_consent` (false unless
// a boolean true).
struct StatusAnswer {
  std::optional<bool> enabled;
  bool needs_consent = false;
};
StatusAnswer read_status(const Value& answer);

// What `version log` said. An item is kept only with a text `id`, a text `message` and an `at`
// that is a whole number within the signed 64-bit range; others are left out without a trace.
struct LogAnswer {
  std::vector<Moment> moments;
  bool truncated = false;
};
LogAnswer read_log(const Value& answer);

// What `version save` said: whether it made a new moment (`outcome` "saved"), how many items it
// left out (every element of `skipped`), and the rows of the skipped list (one per element that
// names a text `path`).
struct SaveAnswer {
  bool new_moment = false;
  std::size_t skipped = 0;
  std::vector<MilestoneSkip> rows;
};
SaveAnswer read_save(const Value& answer);
// The toast that tells how a manual save went.
std::string summarize_save(const SaveAnswer& answer);

// Why `version save` refused, as the window tells the author apart: the timeline is off, or it
// waits for consent to live in an outer repository.
enum class SaveRefusal : std::uint8_t { not_enabled, needs_consent };
// The refusal the failure's companion code names; none for any other failure.
std::optional<SaveRefusal> save_refusal(const Failure& failure);

// Where the companion moved the book's history, when the command of `answer` found it damaged, set
// it aside and started a new one: the `moved_to` text of its `set_aside` object (relative to the
// book's folder). Any answer of `version` may carry it, once.
std::optional<std::string> set_aside_of(const Value& answer);
// The same of an answer or of a failure's raw answer.
std::optional<std::string> set_aside_of(const Fallible<Value>& answer);
// The toast that tells it, in the interface language.
std::string tell_set_aside(const std::string& moved_to);

// The refusal of a failed answer; none for an answer or any other failure (a `refused` object
// without a known `why` or a text `path` is none too).
std::optional<HistoryRefusal> refusal_of(const Fallible<Value>& answer);
// The sentence that tells it in the interface language, naming the place under the book's folder
// `root_text` and the way on: look there, then try again from the history panel.
std::string tell_refused(const HistoryRefusal& refused, const std::string& root_text);

// The count of moments `version migrate` moved, when it is a positive whole number.
bool migrated_any(const Value& answer);

// The note of a manual checkpoint: the author's note without surrounding white space, or the
// default note when nothing is left.
std::string manual_note(std::string_view typed);
// The fixed note of an automatic checkpoint, stored the same in every interface language.
std::string_view automatic_note(CheckpointReason reason);
// A stored note as the history panel shows it: the fixed notes (the automatic ones, the default
// manual one and the companion's note before a revert) in the interface language, any other as
// written.
std::string shown_note(std::string_view stored);

}  // namespace tessomar_desktop::timeline
