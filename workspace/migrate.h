#pragma once
// Moving the whole projects library of the active profile to another folder. The move is
// all-or-nothing per project and safe to repeat:
// - nothing changes while any conflict exists (all conflicts are listed at once);
// - each project is copied into `<target>/.tessomar-migrating/<folder>`, checked (file list, then
//   the SHA-256 of every file), and renamed into place; a failure or cancellation removes what this
//   run placed and leaves the old projects and the registry as they were;
// - the registry and projects_dir switch in one store transaction;
// - only then are the old folders removed, each only while its content still equals its copy;
// - a destination left by an interrupted run is reused when its content still equals its source,
//   and copied again when the source changed since.
// The move blocks and runs on one background thread; the progress record is touched only under
// its mutex and the cancel test may be set from any thread.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "workspace/migrate_fs.h"

namespace tessomar_workspace::migrate {

namespace fs = std::filesystem;

struct Ready {
  std::string root;  // as registered
  fs::path dest;
  fs::path folder_name;
  std::string title;  // empty when the project does not open
  std::uint64_t bytes = 0;
  bool already_copied = false;  // the destination holds the same file list (an interrupted move)
};

struct MoveConflict {
  std::string root;
  std::string dest;
  std::string reason;
};

struct Gathered {
  std::vector<Ready> ready;
  std::vector<MoveConflict> conflicts;
  std::size_t already_in_target = 0;
  std::size_t outside_scope = 0;
};

// The canonical current projects root. A stored relative path is refused with a four-line text;
// store errors are passed on (never the fallback folder).
tessomar_common::Result<fs::path> migration_scope(const fs::path& data_root);
// The plan of a move into `target` for the registered projects inside `scope`. Fails only when the
// store does not open; every per-project problem is a conflict or a count.
tessomar_common::Result<Gathered> gather(const fs::path& data_root, const fs::path& target, const fs::path& scope);

}  // namespace tessomar_workspace::migrate

namespace tessomar_workspace {

struct MoveProgress {
  std::mutex mu;
  std::size_t index = 0;  // of the project being handled, from 0
  std::size_t total = 0;
  std::string name;  // its title, else its folder name
};

struct MoveReport {
  std::string target;
  // (root as registered before, root as registered now) of every project the move placed, so a
  // caller finds where a project went without guessing from folder names.
  std::vector<std::pair<std::string, std::string>> placed;
  std::vector<std::string> warnings;  // "{root}（{reason}）" per old folder left in place
  std::size_t moved = 0;
  std::size_t resumed = 0;
  std::uint64_t bytes = 0;
  std::size_t already_in_place = 0;
  std::size_t outside_root = 0;
  bool cancelled = false;
};

// Moves the active profile's library into `target`. A cancellation is not an error: it gives a
// report with `cancelled` set and nothing switched.
tessomar_common::Result<MoveReport> projects_move_to(const std::filesystem::path& target, MoveProgress& progress,
                                                     const migrate_fs::CancelTest& cancel);

// The (old root, new root) pairs of the list of old copies a move still has to remove, a JSON array
// of two-text arrays as the move writes it into its target. Elements of another shape are left out;
// a text that is not such an array gives none.
std::vector<std::pair<std::string, std::string>> read_pending_removals(std::string_view json);

}  // namespace tessomar_workspace
