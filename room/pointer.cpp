/*
 * Reads a book's room pointer in two steps, a stat to tell absence from failure and then a bounded
 * read whose trimmed text is parsed as a room id.
 */
#include "room/pointer.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/fill.h"
#include "common/fs.h"
#include "common/utf8.h"

namespace tessomar_room {

using tessomar_common::fill;

Result<std::optional<RoomId>> RoomPointer::read(const std::filesystem::path& book_root) {
  std::filesystem::path path = book_root / ".tessomar" / "room";
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // Only ENOENT means no pointer; other failures, such as denied permission, stay errors.
    if (errno == ENOENT) return std::optional<RoomId>();
    return Error::sys(errno).wrap(fill("查房间指针失败：{}", path));
  }
  auto text = tessomar_common::read_text(path, tessomar_common::file_bound::kRecord);
  if (!text) return std::move(text).error().wrap(fill("读房间指针失败：{}", path));
  auto id = RoomId::parse(tessomar_common::utf8::trim(*text));
  if (!id) return std::move(id).error().wrap(fill("房间指针内容不是合法的房间 id：{}", path));
  return std::optional<RoomId>(*id);
}

}  // namespace tessomar_room
