/*
 * Opens a book's replica folder and takes the lock inside it, turning a failure of either step
 * into one sentence with the reason and the lock's path.
 */
#include "collab/replica.h"

#include "common/fill.h"

namespace tessomar_collab {

using tessomar_common::Error;
using tessomar_common::fill;
using tessomar_common::Folder;
using tessomar_common::Result;

Result<Folder> Replica::folder_of(const std::filesystem::path& book_root) {
  Result<Folder> book = Folder::open(book_root);
  if (!book) return book;
  return book->make_below(".tessomar/crdt");
}

Result<tessomar_common::LockHandle> Replica::lock_for(const std::filesystem::path& book_root,
                                                       std::chrono::nanoseconds limit) {
  // Serves the message only; the lock is taken by name within the opened folder.
  const std::filesystem::path path = book_root / ".tessomar" / "crdt" / "lock";
  Result<Folder> folder = folder_of(book_root);
  // A folder that failed to open becomes a failed lock, so both failures get the same wording
  // below.
  Result<tessomar_common::LockHandle> lock =
      folder ? folder->lock("lock", limit) : Result<tessomar_common::LockHandle>(folder.error());
  if (lock) return lock;
  // The reason is already in the sentence; the kind stays so callers can tell "busy" apart.
  const Error& e = lock.error();
  return Error::msg(fill("拿不到项目锁（{}）——请等另一个操作结束后重试：{}", e.to_string(), path), e.kind());
}

}  // namespace tessomar_collab
