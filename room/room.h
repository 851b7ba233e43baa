#pragma once
// A loaded, validated room: what this machine knows of a shared room from its room file. The
// application only reads room files; the companion writes them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "room/ids.h"
#include "room/stored.h"

namespace tessomar_room {

namespace fs = std::filesystem;

class Room {
 public:
  // The room file of `id` in the active identity set of the data root, or nullopt when there is
  // none. Finding the identity set may build it first (see idset.h), waiting up to 10 s for the
  // identity lock. Nothing else on disk is changed.
  static Result<std::optional<Room>> load(const RoomId& id);
  // A room from a room file's bytes; `source` names the file in messages.
  static Result<Room> from_raw_bytes(const RoomId& expected, std::string_view bytes, std::string_view source);
  // `<folder>/rooms/<room id>.json`.
  static fs::path path_in(const fs::path& folder, const RoomId& id);

  // The highest key epoch (0 without keys, which a loaded room never is).
  std::uint32_t epoch() const;
  // The first key of that epoch, or nullptr.
  const SymKey* key_at(std::uint32_t epoch) const;

  RoomId id;
  std::uint32_t v = 0;
  U128 created_at_ms = 0;
  std::optional<std::string> relay;
  // In file order; the keys are wiped when the room goes.
  std::vector<std::pair<std::uint32_t, SymKey>> keys;
  std::vector<Member> members;
  std::vector<PendingInvite> invites;
  std::vector<MemberId> evicted;
  std::vector<InviteId> revoked;
};

}  // namespace tessomar_room
