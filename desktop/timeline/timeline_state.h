#pragma once
// The version timeline of the open project, kept by the companion: whether it is on, the moments
// of the card in the editor, the switch-ons and checkpoint saves under way per project root, the
// manual checkpoint waiting for its card's write, and the checkpoint waiting behind each running
// save.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "desktop/app/app_types.h"
#include "desktop/i18n/phrase.h"

namespace tessomar_desktop {

// One saved moment of the timeline, as `version log` lists it.
struct Moment {
  std::string id;
  std::string message;
  // Whole seconds since the Unix epoch; may be negative.
  std::int64_t at = 0;
  // Kept on purpose by the author rather than taken automatically.
  bool explicit_moment = false;
  bool operator==(const Moment&) const = default;
};

// One item a save left out of its moment, with its explanation in the interface language.
struct MilestoneSkip {
  std::string path;
  std::string explanation;
  bool operator==(const MilestoneSkip&) const = default;
};

// One checkpoint ready to be sent, or waiting behind a running save of the same project. It keeps
// the project it was made for, so it can only ever go to that project's timeline.
struct QueuedCheckpoint {
  std::string root;
  std::string root_text;
  std::string note;
  // Present only in an automatic checkpoint: the card's project-relative path and the editor text
  // taken when the checkpoint was made.
  std::optional<std::string> card_path;
  std::optional<std::string> card_text;
  bool manual = false;
};

// Why the companion did not open a history that may be sound (its `version.history_refused`): the
// place to look at, relative to the book's folder, what stands there, and the reason as a phrase.
// Nothing was followed, moved or removed; the next command tries again.
struct HistoryRefusal {
  enum class Why : std::uint8_t { link, not_folder, system };
  std::string path;
  Why why = Why::system;
  std::optional<i18n::Phrase> reason;
  bool operator==(const HistoryRefusal&) const = default;
};

// A manual checkpoint whose card is still being written: it goes once the write has landed. `ask`
// names the save it waits for; a newer ask of the same project takes its place.
struct LandingCheckpoint {
  QueuedCheckpoint checkpoint;
  std::uint64_t ask = 0;
};

// Why an automatic checkpoint is taken; each reason has its fixed note.
enum class CheckpointReason : std::uint8_t { paused_writing = 0, card_switch = 1, book_closed = 2, before_ai_edit = 3 };

struct TimelineState {
  // Whether the open project keeps a timeline; unknown (none) until a status answer said so.
  std::optional<bool> on;
  bool needs_consent = false;
  std::vector<Moment> moments;
  // More moments exist than the list holds.
  bool truncated = false;
  Generation refresh_generation = 0;
  // The open generation whose project has had its old snapshot folder looked at.
  std::optional<Generation> snapshots_checked;
  // Project roots whose switch-on, and whose checkpoint save, is under way.
  std::unordered_set<std::string> enabling;
  std::unordered_set<std::string> saving;
  // At most one checkpoint waits per project root.
  std::map<std::string, QueuedCheckpoint> waiting;
  // At most one manual checkpoint per project root waits for its card's write; a checkpoint made
  // meanwhile waits behind it.
  std::map<std::string, LandingCheckpoint> landing;
  std::uint64_t asks = 0;
  // When a save last came back with a new moment, whichever the kind or project.
  std::optional<Instant> last_saved;
  Generation paused_generation = 0;
  // What the last manual checkpoint that came back without failure left out.
  std::vector<MilestoneSkip> skipped;
  // The refusal the companion last answered, until an answer goes through: told once, and drawn in
  // the history panel with its retry in place of the moments.
  std::optional<HistoryRefusal> refused;
};

}  // namespace tessomar_desktop
