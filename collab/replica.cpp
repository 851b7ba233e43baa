#include "collab/replica.h"

#include "common/fill.h"

namespace tessomar_collab {

using tessomar_common::Error;
using tessomar_common::fill;

tessomar_common::Result<tessomar_common::LockHandle> Replica::lock_for(const std::filesystem::path& book_root,
                                                                        std::chrono::nanoseconds limit) {
  std::filesystem::path path = book_root / ".tessomar" / "crdt" / "lock";
  auto lock = tessomar_common::lock_exclusive(path, limit);
  if (lock) return lock;
  // The reason is already in the sentence; the kind stays so callers can tell "busy" apart.
  const Error& e = lock.error();
  return Error::msg(fill("拿不到项目锁（{}）——请等另一个操作结束后重试：{}", e.to_string(), path), e.kind());
}

}  // namespace tessomar_collab
