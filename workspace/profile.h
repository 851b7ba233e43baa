#pragma once
// Profiles under the data root: one folder per account, each with its own store, so the registry,
// preferences and projects root of one account never mix with another's. `<root>/active_profile`
// names the active one (missing: "default"); it is read anew on every call and never written here.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tessomar_workspace::profile {

namespace fs = std::filesystem;
using tessomar_common::Result;
using tessomar_common::Status;

// 1 to 64 ASCII letters, digits, '-' or '_'.
Status validate_name(std::string_view name);
// The active profile. Only a missing active_profile means "default"; any other read failure is an
// error, so one account's data is never opened in place of another's.
Result<std::string> current_at(const fs::path& data_root);
// The active profile of the data root, "default" on any failure (for labels such as cache keys).
std::string profile_current();
// `<root>/profiles`, refused when it is a symbolic link.
Result<fs::path> profiles_root_checked(const fs::path& data_root);
// The active profile's folder, created when missing (a failure to create shows later); a symbolic
// link is refused.
Result<fs::path> profile_dir_at(const fs::path& data_root);
// The named profile's folder, created when missing; a symbolic link is refused.
Result<fs::path> path_at(const fs::path& data_root, std::string_view name);
// Every profile folder with a valid name, "default" always included, sorted by bytes.
std::vector<std::string> list_at(const fs::path& data_root);

}  // namespace tessomar_workspace::profile
