#pragma once
// The locks that keep the long operations on a whole folder (adopting it, importing into it,
// releasing it) from working on one folder at the same time. A project's is an exclusive flock on
// `.tessomar/busy.lock`, so it goes with the metadata: a release that moves `.tessomar` away keeps
// holding it, and an adoption takes it inside its staged metadata before that becomes the folder's.
// A folder not yet adopted has no metadata, so its adoptions meet at a lock file of the data root.

#include <filesystem>

#include "common/fs.h"
#include "common/result.h"

namespace tessomar_project {

// Takes the lock of the project at `root` without waiting. Fails with kind would_block while
// another such operation holds it, and with a finished sentence when the folder is no project
// (checked again once the lock is held, so a release that finished meanwhile is noticed).
tessomar_common::Result<tessomar_common::LockHandle> hold_busy(const std::filesystem::path& root);

// The same lock on a metadata folder that is not yet the folder's `.tessomar` (no project check).
tessomar_common::Result<tessomar_common::LockHandle> hold_busy_in(const std::filesystem::path& meta_dir);

// The lock of adopting `folder`, which has no metadata yet to hold one in: a file in `lock_dir`
// named after the folder's canonical path, taken without waiting (would_block while another
// adoption of the folder runs).
tessomar_common::Result<tessomar_common::LockHandle> hold_adoption(const std::filesystem::path& lock_dir,
                                                                    const std::filesystem::path& folder);

}  // namespace tessomar_project
