#pragma once
// Private working folders of one process: made with mkdtemp (mode 0700) under the user's runtime
// folder, or the data root when there is none, never under a predictable name in a shared
// temporary folder. Their names carry the process id, so a later start can remove what a process
// that ended without cleaning up left behind. Any thread.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tessomar_common::run_folders {

// $XDG_RUNTIME_DIR when it names a folder, else the data root.
std::filesystem::path base();

// A new folder "<base>/<prefix>-<pid>-XXXXXX" for this process alone.
Result<std::filesystem::path> make(std::string_view prefix);

// Removes, with everything in them, the folders "<prefix>-<pid>-…" directly in `base` whose
// process is no longer running. Symbolic links are removed as links, never followed; errors are
// ignored.
void sweep_dead(const std::filesystem::path& base, std::string_view prefix);

// Whether a process with that id is running (also one of another user).
bool process_running(pid_t pid);

}  // namespace tessomar_common::run_folders
