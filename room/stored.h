#pragma once
// The room file the companion keeps for each room this machine takes part in
// (`<identity set>/rooms/<room id>.json`), read strictly: one JSON object of at most 1 MiB, known
// fields at most once, required fields present, unknown fields ignored, then checked as a whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "room/ids.h"
#include "room/json_read.h"
#include "room/secret.h"

namespace tessomar_room {

using U128 = json::U128;

inline constexpr std::size_t kMaxRoomFileBytes = 1048576;
inline constexpr std::uint32_t kMaxRoomFileVersion = 1;
inline constexpr std::size_t kMaxMembers = 128;
inline constexpr std::size_t kMaxEvicted = 128;

// Hashed in front of a member's public key to make its id. Shared with the companion: both sides
// must use this exact value.
inline constexpr std::string_view kMemberIdDomain = "tessomar.collab.member.v01";
static_assert(kMemberIdDomain.size() == 26);

// The id a member with this public key must have: the first 16 bytes of
// SHA-256(domain label ‖ public key).
MemberId member_id_for(const std::array<std::uint8_t, 32>& public_key);

enum class Role { owner, coauthor };

struct StoredKey {
  std::uint32_t epoch = 0;
  SymKey key;
};

struct Member {
  MemberId id;
  // The file's `public`.
  std::array<std::uint8_t, 32> public_key{};
  std::string name;
  std::optional<std::string> account;
  Role role = Role::coauthor;
  U128 joined_at_ms = 0;
  std::optional<U128> removed_at_ms;
};

struct PendingInvite {
  InviteId id;
  std::uint32_t epoch = 0;
  U128 created_at_ms = 0;
  std::optional<U128> expires_at_ms;
  bool one_time = false;
  std::optional<std::string> label;
  // Opaque to this application; it carries a room key, so it is wiped like one.
  SecretBytes sealed_key;
};

struct StoredRoom {
  std::uint32_t v = 0;
  RoomId id;
  U128 created_at_ms = 0;
  std::optional<std::string> relay;
  std::vector<StoredKey> keys;
  std::vector<Member> members;
  std::vector<PendingInvite> invites;
  std::vector<MemberId> evicted;
  std::vector<InviteId> revoked;
};

// Reads and validates a room file's bytes. `source` names the file in messages. Format errors are
// "房间文件格式不对：{source}" over the JSON reader's message with its line and column.
Result<StoredRoom> parse_stored(std::string_view bytes, const RoomId& expected, std::string_view source);
// The whole-record checks, in a fixed order; the first failure is the answer.
Status validate_stored(const StoredRoom& room, const RoomId& expected, std::string_view source);

}  // namespace tessomar_room
