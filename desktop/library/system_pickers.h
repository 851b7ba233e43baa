#pragma once
// The system's pickers behind `LifecycleState`'s injectable ones, and the check every picked folder
// passes before anything uses it.

#include <optional>
#include <string>
#include <vector>

#include "desktop/library/library_state.h"

namespace tessomar_desktop::library {

// Files and folders, several at once (the import's choice).
std::optional<std::vector<std::string>> system_import_picker(QWidget* parent);
// One folder, no prompt text.
std::optional<std::vector<std::string>> system_folder_picker(QWidget* parent);

// The canonical absolute form of an existing folder; nothing for anything else (a relative path, a
// file, a path that does not resolve), so no later step can read it as an option or an address.
std::optional<std::string> canonical_folder(const std::string& path);

// The first answer of a one-folder picker as a canonical folder; nothing when the picker was
// dismissed, failed, answered nothing, or answered something that is no folder.
std::optional<std::string> first_folder(const std::optional<std::vector<std::string>>& answer);

}  // namespace tessomar_desktop::library
