#pragma once
// The timeline's side of the companion's `version` commands, without Qt: the argument lists the
// window sends and the readers of the answers it gets back. Every value that comes from the author
// or the project folder (a note, a card path, a moment id) goes as `--key=value`, so a value that
// starts with a dash can never be read as an option.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/timeline/timeline_state.h"

namespace tessomar_desktop::timeline {

using Json = nlohmann::ordered_json;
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

// What `version status` said: `enabled` when it was a boolean, and `needs_consent` (false unless
// a boolean true).
struct StatusAnswer {
  std::optional<bool> enabled;
  bool needs_consent = false;
};
StatusAnswer read_status(const Json& answer);

// What `version log` said. An item is kept only with a text `id`, a text `message` and an `at`
// that is a whole number within the signed 64-bit range; others are left out without a trace.
struct LogAnswer {
  std::vector<Moment> moments;
  bool truncated = false;
};
LogAnswer read_log(const Json& answer);

// Whether `version save` made a new moment.
bool saved_new_moment(const Json& answer);
// The rows of the skipped list: one per element of `skipped` that names a text `path`.
std::vector<MilestoneSkip> parse_skips(const Json& answer);
// The toast that tells how a manual save went.
std::string summarize_save(const Json& answer);
// The count of moments `version migrate` moved, when it is a positive whole number.
bool migrated_any(const Json& answer);

// The note of a manual checkpoint: the author's note without surrounding white space, or the
// default note when nothing is left.
std::string manual_note(std::string_view typed);
// The fixed note of an automatic checkpoint, the same in every interface language.
std::string_view automatic_note(CheckpointReason reason);

}  // namespace tessomar_desktop::timeline
