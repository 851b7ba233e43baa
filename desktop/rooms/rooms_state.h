#pragma once
// Shared rooms: the rooms of the library, the join dialog and the live sessions.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "desktop/app/app_types.h"

namespace tessomar_desktop {

// Records of shared rooms; what they hold comes with shared rooms.
struct RoomStatus {};
struct RoomSession {};
struct JoinCollab {};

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
};

}  // namespace tessomar_desktop
