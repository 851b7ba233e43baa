#pragma once
// Shared rooms: the rooms of the library, the join dialog and the live sessions.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>

#include "desktop/app/app_types.h"
#include "desktop/i18n/phrase.h"
#include "desktop/jobs/jobs.h"
#include "desktop/rooms/collab_records.h"
#include "desktop/rooms/join_records.h"

namespace tessomar_desktop {

// ---- Joining a shared book: the join dialog ----

// The join dialog; it is open while `RoomsState::join` holds it.
struct JoinCollab {
  // The link the dialog is about: the one the system handed over (empty when opened by hand).
  std::string link;
  // The problem shown in the dialog: a refused link, a shell that could not be made.
  std::optional<i18n::Phrase> problem;
  // What the companion read from the handed-over link.
  std::optional<rooms::LinkFacts> facts;
  // A confirmation runs: from the confirm until the join shell's creation answered.
  bool busy = false;
  // The link was handed over by the system; `reading` while its facts are being read.
  bool from_link = false;
  bool reading = false;
  bool details_open = false;
};

// Sharing a book: its share record, its invite link and its live session. Each map is keyed by the
// book's root as `rooms::root_key` gives it, so a root written with or without a trailing slash
// names the same book.
//
// The share record of a book: its collaboration status as last read, its last room sync's report,
// the number of its newest status read, and whether a room sync is due once sharing is found on.
struct CollabEntry {
  struct Unread {};
  struct Loading {};
  struct Failed {
    i18n::Phrase text;
  };
  std::variant<Unread, Loading, collab::CollabStatus, Failed> status;
  std::optional<collab::SyncReport> last_sync;
  Generation generation = 0;
  bool catch_up = false;
  const collab::CollabStatus* ready() const { return std::get_if<collab::CollabStatus>(&status); }
};

// The invite link the share panel shows for its book.
struct InviteLinkEntry {
  std::string link;
  // The companion stored the invite on the relay.
  bool published = false;
  bool copied = false;
  bool copy_failed = false;
  // The invite's id, by which it is withdrawn; empty when the answer named none.
  std::string invite;
};

// One live room session: the streamed companion child that keeps the book in step with its room.
// A first join with an invite link is one too, in the join shell made for it.
struct CollabSession {
  jobs::JobHandle job;
  // The session's note, worded in the interface language when shown.
  i18n::Phrase note;
  std::optional<collab::LastError> last_error;
  std::map<std::string, std::string> member_names;
  std::uint64_t number = 0;
  std::set<std::string> online;
  bool ever_online = false;
  // The author's own action started it (an invite just sent, a join); else it went online by itself.
  bool author_started = false;
  // A join by invite link that has not received the room key yet.
  bool awaiting_key = false;
  // A first join with an invite link: its folder is a join shell, handed to the recycling when the
  // session ends (which keeps it once the book arrived).
  bool joined_with_link = false;
  collab::SessionPhase phase = collab::SessionPhase::connecting;
  // The cards the book could not take from the room and still waits on, with why each waits.
  std::map<std::string, i18n::Phrase> waiting = {};
};

struct RoomsState {
  std::map<std::string, CollabEntry> collab_status;
  // Books whose room sync, invite or member removal runs.
  std::unordered_set<std::string> collab_busy;
  std::map<std::string, InviteLinkEntry> invite_links;
  // The root of the book whose share panel is open, as the caller gave it.
  std::optional<std::string> share_target;
  // The join dialog; open while present.
  std::optional<JoinCollab> join;
  // The live sessions, first joins included.
  std::map<std::string, CollabSession> sessions;
  Generation room_write_generation = 0;
  // The number of the newest session; an event of another number is stale.
  Generation session_generation = 0;
  Generation join_generation = 0;
  // The number of the newest read of a card a collaborator changed.
  Generation live_reload_generation = 0;
};

}  // namespace tessomar_desktop
