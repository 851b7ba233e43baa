#pragma once
// The stand-in's side of the room files: this machine's member identity, writing a room file in the
// format the application reads strictly (room/stored.h), the book's room pointer, the relay setting,
// and the sealing of a room key into an invite.
//
// The relay is a folder that several data roots can share (`TESSOMAR_RELAY`, an absolute path): what
// a real relay server keeps for a room lies in `<relay>/<room id>/`.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/folder.h"
#include "common/result.h"
#include "room/ids.h"
#include "room/room.h"
#include "room/secret.h"

namespace tessomar_standin::collab {

namespace fs = std::filesystem;
using tessomar_common::Result;
using tessomar_common::Status;
using tessomar_room::InviteId;
using tessomar_room::MemberId;
using tessomar_room::Room;
using tessomar_room::RoomId;
using tessomar_room::SecretBytes;
using tessomar_room::SymKey;

// This machine's member identity: an X25519 key pair kept in the active identity set as
// `identity/x25519` (the 32 private bytes, mode 0600), made on first use.
struct Identity {
  fs::path set;  // the active identity set folder
  std::array<std::uint8_t, 32> public_key{};
  MemberId id;
  std::string name;
};
Result<Identity> identity(const std::string& name);

// The room file of `room` in the identity set, replaced whole (durably, mode 0600 in a 0700 folder).
Status write_room(const fs::path& set, const Room& room);
// The room file as JSON text, exactly as the strict reader expects it.
std::string room_json(const Room& room);

// Writes the book's room pointer `.tessomar/room`.
Status write_pointer(const fs::path& book, const RoomId& id);

// The relay folder from `TESSOMAR_RELAY` when it is set to an absolute path; none otherwise.
std::optional<fs::path> relay_setting();
// The relay a room uses: its own, else the setting.
std::optional<fs::path> relay_of(const Room& room);
// Whether a relay address is usable as a folder path: absolute, no "." or ".." parts, no control
// characters, UTF-8.
bool relay_ok(std::string_view relay);
// The room's folder on the relay, made when missing. The relay folder is taken as the setting
// names it; the room's folder below it, and every folder a caller opens below that, without
// following a link, so that a member who replaces one with a link cannot lead a read or a write
// out of the relay. An error when the relay folder is not there, or the room's name on it is a
// link or no folder.
Result<tessomar_common::Folder> relay_room(const fs::path& relay, const RoomId& room);

// The room key of `epoch` sealed with a 32-byte invite secret (AES-256-GCM under a key derived from
// the secret): nonce, cipher text and tag.
Result<SecretBytes> seal_key(const SymKey& key, const SecretBytes& secret);
// The key back; an error when the secret does not open it.
Result<SymKey> open_key(std::string_view sealed, const SecretBytes& secret);
// What a joiner shows the host to prove it opened the invite: HMAC-SHA256 under the room key of the
// member and invite ids, base64url.
std::string admission_proof(const SymKey& key, const MemberId& member, const InviteId& invite);
// Fresh secret bytes.
SecretBytes secret_bytes(std::size_t n);
// A fresh identifier.
template <class IdType>
IdType fresh_id() {
  SecretBytes b = secret_bytes(16);
  tessomar_room::IdBytes bytes;
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(b[i]);
  return IdType(bytes);
}

// The member of the room with this id, or nullptr.
const tessomar_room::Member* member_of(const Room& room, const MemberId& id);

}  // namespace tessomar_standin::collab
