#pragma once
// The room pointer of a book: `.tessomar/room`, written by the companion, naming the room the book
// takes part in by its 22-character room id. The application only reads it.

#include <filesystem>
#include <optional>

#include "room/ids.h"

namespace tessomar_room {

struct RoomPointer {
  // nullopt when the book has no pointer; an error when it cannot be read or holds no room id.
  static Result<std::optional<RoomId>> read(const std::filesystem::path& book_root);
};

}  // namespace tessomar_room
