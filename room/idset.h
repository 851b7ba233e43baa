#pragma once
// Which folder of the data root holds this machine's collaboration identity, and the build of an
// identity set when none is ready.
//
// Old layout: four parts lie in the data root (`identity/x25519`, `keys/ed25519`, `rooms`,
// `identity/used`, each a file or a flat folder of files). Current layout: they lie in
// `identity-sets/<set id>/`, complete once it holds `ready`, and `identity-current` names the
// active set. A build copies the old parts into a fresh set under the lock `identity.lock`, proves
// the copy by fingerprints, makes everything durable, marks the set ready and only then publishes
// the pointer by a rename, so a cut-off build never leaves a set visible that is not whole. The old
// layout is never changed.
//
// Nothing here guesses: a pointer that does not lead to a ready set, or sets without a pointer, are
// errors, and a fresh identity is never made to get past them. Both calls may run on any thread.

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace tessomar_room::idset {

namespace fs = std::filesystem;

struct Resolved {
  fs::path folder;
  // False: no set is ready and `folder` is the data root (whose old layout is the truth).
  bool ready = false;
};

// Reads only.
tessomar_common::Result<Resolved> resolve(const fs::path& root);

// The canonical folder that holds the identity now: the ready set, built first when there is none,
// or the data root itself when its file system has no file locks and no set is ready. The first
// answer for a data root is pinned for the life of the process; a later different answer is an
// error, never a silent switch.
tessomar_common::Result<fs::path> active(const fs::path& root);

// Test seam: called at named points of a build ("marked", "copied" after each copy attempt,
// "ready", "published"), so a test can cut a build off or change the old layout under it.
struct Hooks {
  std::function<void(std::string_view stage)> at_stage;
};
Hooks& hooks();

}  // namespace tessomar_room::idset
