#pragma once
// The references of the project's own history, kept through its held folder: libgit2's own
// reference store opens every file by a path it resolved once, so a swap of `.tessomar/history`
// for a link would carry a reference update outside the book and leave a lock behind in it. This
// one reads and writes the loose reference files (`HEAD`, `refs/...`, "<40 hex>\n" or
// "ref: <name>\n") in the open history folder, reading `packed-refs` too, each folder below opened
// without following a link. No reflog is kept (a bare history keeps none). Every change of the
// history holds the store's lock, so a write's check of the old value and its replacement of the
// file are not raced by another writer of ours.

#include <git2.h>

#include "common/folder.h"
#include "common/result.h"

namespace tessomar_standin::timeline {

// The message of the error a reference file that holds neither an id nor a name reads as: a history
// that is damaged, not one a passing swap or a system error keeps from being read.
inline constexpr const char* kDamagedRef = "a reference file of the history is damaged";

// A reference store over the history folder `history` for git_refdb_set_backend, which owns it.
tessomar_common::Result<git_refdb_backend*> held_refdb(tessomar_common::Folder history);

}  // namespace tessomar_standin::timeline
