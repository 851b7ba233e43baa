#pragma once
// Files and folders that hold collaboration identity are private to the user: folders 0700,
// files 0600, and proved so after the change, since some file systems accept a mode change and
// ignore it.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tessomar_room::secret_file {

namespace fs = std::filesystem;

// Sets the mode and proves that no group or other bit is left. `kind` ("目录" or "文件") names the
// thing in messages.
tessomar_common::Status harden(const fs::path& path, mode_t wanted, std::string_view kind);
// Creates the folder with its missing ancestors (new ones mode 0700), then hardens it to 0700.
tessomar_common::Status harden_dir(const fs::path& folder);

}  // namespace tessomar_room::secret_file
