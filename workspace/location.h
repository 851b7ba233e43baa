#pragma once
// Where the active profile's projects live (the projects root). Only resolves a path: whether it
// exists or can be written is each user's business. Every call opens the store anew.

#include <filesystem>
#include <string>

#include "common/result.h"

namespace tessomar_workspace::location {

namespace fs = std::filesystem;

// projects_dir_at for the data root.
fs::path projects_dir();
// The stored projects_dir (trimmed), else the vault of a profile other than "default", else the
// default folder. Never fails: every failure on the way gives the default folder.
fs::path projects_dir_at(const fs::path& data_root);
// The stored projects_dir or the default folder, with store failures reported; the vault is not
// consulted. For operations that must not act on a guessed folder.
tessomar_common::Result<fs::path> projects_dir_checked_at(const fs::path& data_root);

struct ProjectsDirInfo {
  std::string current;
  std::string default_dir;
  std::string kind;  // "default" or "custom"
};
// For the settings page; never fails, never allocates a vault.
ProjectsDirInfo projects_dir_info();
// `<home>/tessomar`.
fs::path default_projects_dir();

}  // namespace tessomar_workspace::location
