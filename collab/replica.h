#pragma once
// The collaboration replica of a book lives in `.tessomar/crdt/`, owned by the companion. Its lock
// file `.tessomar/crdt/lock` keeps two processes from working on the replica at once; the
// application takes it while it decides what to do with a book that may take part in a room.

#include <chrono>
#include <filesystem>

#include "common/folder.h"
#include "common/fs.h"
#include "common/result.h"

namespace tessomar_collab {

struct Replica {
  // The replica's folder `.tessomar/crdt` of the book, created when missing. `.tessomar` and
  // `crdt` are opened without following a link (a book is a folder others write), so nothing kept
  // there can land elsewhere.
  static tessomar_common::Result<tessomar_common::Folder> folder_of(const std::filesystem::path& book_root);
  // Takes the exclusive lock of the book's replica, creating the folder and the file when missing
  // and trying every 50 ms until `limit` has passed. The lock lasts as long as the handle. Fails
  // with "拿不到项目锁（{reason}）——请等另一个操作结束后重试：{path}"; a lock still held by
  // another process at the end has the reason "另一个砚舟进程正在操作这个项目" and the kind
  // would_block; a link or anything but a plain file at the lock's name, or at one of its folders,
  // is refused with its reason before anything is created.
  static tessomar_common::Result<tessomar_common::LockHandle> lock_for(const std::filesystem::path& book_root,
                                                                        std::chrono::nanoseconds limit);
};

}  // namespace tessomar_collab
