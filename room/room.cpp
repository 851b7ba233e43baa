/*
 * Loads a room file from the active identity set into a `Room`. `load` finds and reads the file,
 * then hands the bytes to `from_raw_bytes`, which has `parse_stored` check them against the
 * expected id and moves the result over. Absence is an empty optional, while an unreadable or
 * malformed file is an error.
 */
#include "room/room.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/fill.h"
#include "common/fs.h"
#include "common/record_fault.h"
#include "common/utf8.h"
#include "room/disk.h"
#include "room/idset.h"

namespace tessomar_room {

using tessomar_common::fill;

Result<std::optional<Room>> Room::load(const RoomId& id) {
  auto folder = idset::active(tessomar_common::root());
  if (!folder) return std::move(folder).error();
  fs::path path = path_in(*folder, id);
  std::string shown = path.string();

  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<Room>();
    return Error::sys(errno).wrap(fill("查房间文件失败：{}", shown));
  }
  // Refuses an oversized file before reading it. The read below gets the same limit, because the
  // file may grow after the stat.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxRoomFileBytes)
    return Error::msg(fill("房间文件异常地大（{} 字节）：{}", st.st_size, shown));

  // The raw text contains the room's keys, hence a wiping buffer instead of a plain string.
  SecretBytes text;
  Status read = disk::read_all(path, text, kMaxRoomFileBytes);
  if (!read) return std::move(read).error().wrap(fill("读房间文件失败：{}", shown));
  std::string_view view(text.data(), text.size());
  if (!tessomar_common::utf8::is_valid(view))
    return tessomar_common::not_utf8_error().wrap(fill("读房间文件失败：{}", shown));

  auto room = from_raw_bytes(id, view, shown);
  if (!room) return std::move(room).error();
  return std::optional<Room>(std::move(*room));
}

Result<Room> Room::from_raw_bytes(const RoomId& expected, std::string_view bytes, std::string_view source) {
  // Repeated here for callers that pass in bytes without going through `load`.
  if (bytes.size() > kMaxRoomFileBytes)
    return Error::msg(fill("房间文件异常地大（{} 字节）：{}", bytes.size(), source));
  auto stored = parse_stored(bytes, expected, source);
  if (!stored) return std::move(stored).error();
  StoredRoom& s = *stored;
  Room room;
  room.id = s.id;
  room.v = s.v;
  room.created_at_ms = s.created_at_ms;
  room.relay = std::move(s.relay);
  // Without the reservation the vector would regrow and move keys it already holds to new storage.
  room.keys.reserve(s.keys.size());
  // Moving a key copies its bytes and wipes the stored one.
  for (StoredKey& k : s.keys) room.keys.emplace_back(k.epoch, std::move(k.key));
  room.members = std::move(s.members);
  room.invites = std::move(s.invites);
  room.evicted = std::move(s.evicted);
  room.revoked = std::move(s.revoked);
  return room;
}

fs::path Room::path_in(const fs::path& folder, const RoomId& id) {
  return folder / "rooms" / (id.text() + ".json");
}

// Keys stand in file order, so the whole list is searched: epochs 3, 7, 5 give 7.
std::uint32_t Room::epoch() const {
  std::uint32_t top = 0;
  for (const auto& [e, key] : keys) top = std::max(top, e);
  return top;
}

// The pointer refers into `keys` and is good only until that vector changes or the room goes.
const SymKey* Room::key_at(std::uint32_t epoch) const {
  for (const auto& [e, key] : keys)
    if (e == epoch) return &key;
  return nullptr;
}

}  // namespace tessomar_room
