#pragma once
// Where a project's version timeline lives.
//
// - Its own history: a bare repository `.tessomar/history` of the project; moments go to
//   `refs/heads/timeline`. The project folder is the work tree in all but name: the repository
//   has none, the stand-in reads the folder itself. The folder is the author's alone (mode 0700):
//   its objects hold the text of every card, private ones included.
// - A repository the author manages around the project (its work tree holds the project folder):
//   nothing is kept until the author consents; then moments go to `refs/tessomar/timeline/<id>`
//   (the project's id) of that repository, and the stand-in's own files (consent, cache index,
//   lock) to `tessomar/<id>/` inside its git folder. The author's HEAD, index, branches and work
//   tree are never written, and what that repository ignores (its `.gitignore` files, its own
//   exclude list, the author's global one) is not kept.
// Both keep a cache index beside the moments: the tree of the newest moment with the size and
// time of each file, so a save reads only what changed.
//
// The project folder, `.tessomar` and `.tessomar/history` are never followed through a symbolic
// link: the own history is opened from the project's root one folder at a time and held, its
// objects go through libgit2's object store at the held object folder, its references through
// timeline_refs.h. (The folders of objects below, `xx/` and `pack/`, are reached by name in the held
// one: a swap of one of those is not covered.) Functions run on the calling thread; the stand-in's commands hold the store's lock around
// every change.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/fs.h"
#include "common/result.h"
#include "companion/git_handle.h"

namespace tessomar_standin::timeline {

namespace fs = std::filesystem;
using tessomar_common::Result;

struct Store {
  // The own history's folder and its object folder, held while the repository is open: libgit2
  // reaches them as /proc/self/fd/<n>, which the kernel resolves through the descriptor, so a swap
  // of `.tessomar/history` (or of `.tessomar`) for a link cannot redirect a read or a write. First,
  // so that they are closed after the repository.
  tessomar_common::Fd held;
  tessomar_common::Fd held_objects;
  git::Repository repo;
  std::string ref;     // the moments' reference
  fs::path cache;      // the cache index
  fs::path lock_base;    // the lock every change holds: `lock_rel` below this folder
  std::string lock_rel;
  bool own = false;    // the project's own history, not a repository of the author's
  fs::path objects;    // the object folder, as the repository's object store names it
};

enum class Standing {
  off,            // no timeline yet
  on,             // moments can be kept; `store` is open
  needs_consent,  // inside a repository the author manages, without consent yet
  refused,        // the own history may be sound but was not opened now: `refused` says why
};

// Why the own history was not opened though nothing says it is damaged: a link where `.tessomar`
// or its `history` folder belongs, or something there that is no folder (a swap may be passing,
// so nothing is followed, moved or removed), or an error of the system on the way. Nothing is set
// aside for it; the next command tries again.
struct Refusal {
  enum class Why { link, not_folder, system };
  // The place to look at, relative to the project's root: ".tessomar" or ".tessomar/history".
  std::string path;
  Why why = Why::system;
  tessomar_common::Error error;
};

// Where a damaged own history was moved (relative to the project's root) and why it could not be
// opened.
struct SetAside {
  std::string moved_to;
  std::string why;
};

struct Found {
  Standing standing = Standing::off;
  std::optional<Store> store;
  // Set on the one answer whose command set a damaged history aside and started a new one.
  std::optional<SetAside> set_aside;
  // Set when the standing is `refused`.
  std::optional<Refusal> refused;
};

// How long a change waits for another one of the same project.
inline constexpr std::chrono::seconds kLockWait{60};

// The timeline of the project at `root`. Fails when `root` is not a project folder (or is a link)
// or when the author's own repository cannot be opened. An own history that cannot be opened for a
// reason that may pass (a link where a folder belongs, an error of the system) is `refused`: a
// history that exists never reads as none. An own history whose own files are damaged is set aside
// beside itself in `.tessomar` and a new one started, so that no damage leaves every later save
// failing; the answer says so (`set_aside`).
Result<Found> find(const fs::path& root);

// Switches the timeline on: creates the project's own history, or records the consent to keep it
// in the author's repository when `accept_outer` is set. Inside such a repository without
// `accept_outer` nothing changes and the answer says consent is needed; a refused own history is
// answered as refused and nothing is made. Switching on twice is harmless.
Result<Found> enable(const fs::path& root, bool accept_outer);

// The store's lock, waiting up to kLockWait; a wait that runs out is an error of kind would_block.
Result<tessomar_common::LockHandle> lock(const Store& store);

}  // namespace tessomar_standin::timeline
