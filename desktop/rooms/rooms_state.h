#pragma once
// Shared rooms: the rooms of the library, the join dialog and the live sessions.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "desktop/app/app_types.h"
#include "desktop/jobs/jobs.h"
#include "desktop/rooms/join_records.h"

namespace tessomar_desktop {

// Records of shared rooms; what they hold comes with shared rooms.
struct RoomStatus {};
struct RoomSession {};

// ---- Joining a shared book: the join dialog and the join sessions ----

// The join dialog; it is open while `RoomsState::join` holds it.
struct JoinCollab {
  // The link the dialog is about: the one the system handed over (empty when opened by hand).
  std::string link;
  // The problem shown in the dialog: a refused link, a shell that could not be made.
  std::optional<std::string> problem;
  // What the companion read from the handed-over link.
  std::optional<rooms::LinkFacts> facts;
  // A confirmation runs: from the confirm until the join shell's creation answered.
  bool busy = false;
  // The link was handed over by the system; `reading` while its facts are being read.
  bool from_link = false;
  bool reading = false;
  bool details_open = false;
};

// The stream of a first join (`collab join -`) into its join shell.
struct JoinSession {
  jobs::JobHandle job;
  // The session's number: events of an earlier session of the same shell are ignored.
  Generation number = 0;
  // Until the owner admitted this member.
  bool awaiting_key = true;
  // The stream reached the room at least once.
  bool ever_online = false;
  std::optional<rooms::StreamError> last_error;
};

struct RoomsState {
  std::unordered_map<std::string, RoomStatus> collab_status;
  std::unordered_set<std::string> collab_busy;
  std::unordered_map<std::string, std::string> invite_links;
  // The join dialog; open while present.
  std::optional<JoinCollab> join;
  // The canonical roots of join shells being recycled; nothing may open them meanwhile.
  std::unordered_set<std::string> recycling_shells;
  std::unordered_map<std::string, RoomSession> sessions;
  Generation room_write_generation = 0;
  Generation session_generation = 0;
  Generation join_generation = 0;

  // ---- Joining a shared book ----
  // The join sessions, by the join shell's root as it was created.
  std::map<std::string, JoinSession> join_sessions;
  Generation join_session_counter = 0;
};

}  // namespace tessomar_desktop
