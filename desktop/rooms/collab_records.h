#pragma once
// What the companion tells of a shared book, as the window keeps it: the answers of `collab status`
// and `collab sync`, the phase words of a live session's event lines, and the texts made of them
// (the failure texts of `collab` commands, the session's one-line summary, the landing and the end
// of a session). No Qt; any thread, but the texts read the current interface language.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"

namespace tessomar_desktop::collab {

// How a shared book goes online by itself once its status is read.
enum class OnlineAction : std::uint8_t { none = 0, host = 1, rejoin = 2 };

// The status of one book: who took part, when it was last recorded, whether it goes online by
// itself.
struct CollabStatus {
  std::vector<std::string> collaborators;
  // The "synced … ago" text of the recorded time, worked out when the answer was read and worded
  // where it is shown.
  i18n::Phrase synced_text;
  std::optional<std::string> room_unreadable;
  // Those who took part without a name.
  std::uint64_t unnamed = 0;
  bool enabled = false;
  OnlineAction online_action = OnlineAction::none;
  bool operator==(const CollabStatus&) const = default;
};

// What one room sync recorded and what needs the author's look.
struct SyncReport {
  std::vector<std::string> emptied;
  std::vector<std::string> trashed;
  std::vector<std::string> unknown;
  std::optional<std::string> baseline_warning;
  // Whether anything in it is for the author to look at.
  bool has_notes() const;
  bool operator==(const SyncReport&) const = default;
};

enum class SessionPhase : std::uint8_t { connecting = 0, online = 1, catching_up = 2, offline = 3, stopped = 4, unknown = 5 };

// The phase a word names, compared exactly; any other word is `unknown`.
SessionPhase parse_phase(std::string_view word);

// The protocol-error text for an answer of `what` ("status", "sync", "invite") that could not be
// read, with the reader's description of the problem.
i18n::Phrase shape_err(std::string_view what, std::string_view problem);

// The status answer, strictly: a required member missing, a member given twice or of another type
// makes the whole answer unreadable (the protocol-error text). `now_ms` dates the synced text.
struct StatusRead {
  std::optional<CollabStatus> status;
  i18n::Phrase error;
};
StatusRead parse_status(const jobs::Value& answer, std::int64_t now_ms);

// The sync answer, by the same rules.
struct SyncRead {
  std::optional<SyncReport> report;
  i18n::Phrase error;
};
SyncRead parse_sync(const jobs::Value& answer);

// The text of a failed `collab` command: a fixed text for the codes the window knows, else the
// companion's message inside the general text; worded where it is shown.
i18n::Phrase collab_error_text(const Failure& failure);

// An invite link as the companion gave it.
struct InviteAnswer {
  std::string link;
  bool published = false;
  // The invite's id, when the answer names a well-formed one; else empty.
  std::string invite;
};
// The invite of an answer: none unless `link` is a non-empty text; `published` only when a boolean;
// `invite` only when it is an invite id.
std::optional<InviteAnswer> read_invite(const jobs::Value& answer);

// The collaboration in one line: the phase's label (with who is present while online), and
// whether it is an alarm. No phase: sharing is on but no session runs.
std::pair<std::string, bool> session_line(std::optional<SessionPhase> phase, std::size_t present);

// Where a joined book landed: 0 opened now, 1 it is the project open or being opened, 2 the author
// is busy elsewhere, 3 nothing arrived.
enum class Landing : std::uint8_t { opened = 0, open_already = 1, busy_elsewhere = 2, nothing = 3 };
// The text key of a landing with `skipped` cards left behind; the toast is an error when any were.
std::string_view landed_key(Landing landing, std::uint64_t skipped);

// What is said when a session's child ended: nothing when it ended well, or when it was started
// by itself and was never online.
struct LastError {
  std::optional<std::string> code;
  std::string message;
};
std::optional<std::string> session_end_text(bool ended_well, bool author_started, bool ever_online,
                                            const std::optional<LastError>& last_error);

// The name shown for a present member: its display name, else the first 8 characters of its id
// followed by "…".
std::string member_label(const std::string& id, const std::optional<std::string>& name);

}  // namespace tessomar_desktop::collab
