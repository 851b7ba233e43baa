#pragma once
// Packing the project's own history: every save writes each new text, and each folder of a moment
// that changed, as a loose object file of its own, which after a day of saves is tens of thousands
// of files, several times the project's size. Once loose objects pass a threshold they are written
// into one pack with libgit2's pack builder and then removed.
//
// Crash-safe: libgit2 writes the pack and its index under temporary names, flushed, and renames
// them into place; only then are the loose objects that went into the pack removed. A process
// killed on the way leaves objects twice or loose, never missing. Readers need no lock: one that
// misses a removed loose object looks for it in the packs again. Call with the store's lock held.

#include "companion/git_api.h"

#include <cstddef>

#include "common/result.h"
#include "companion/timeline_store.h"

namespace tessomar_standin::timeline {

// Loose objects past which the history is packed.
inline constexpr std::size_t kLooseObjectsToPack = 4096;

// Packs the loose objects of the project's own history when there are at least `threshold`;
// answers how many went into the pack (0 when none did). A repository of the author's is never
// packed: its objects and its housekeeping are the author's.
Result<std::size_t> pack_when_loose(const Store& store, std::size_t threshold = kLooseObjectsToPack);

}  // namespace tessomar_standin::timeline
