#pragma once
// Turning a folder into a project and editing its settings on disk. The scaffold itself is
// Project::write_scaffold (project/project.h); this header holds the checks made before it and the
// settings read and written without an open handle. Functions run on the caller's thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "project/records.h"

namespace tessomar_project {

namespace fs = std::filesystem;

namespace setup {

// The one line of the `.ignore` file a new project gets when it has none, so that other tools that
// walk the folder skip the metadata.
inline constexpr std::string_view kIgnoreLine = ".tessomar/\n";
// Creates `<folder>/.ignore` holding only kIgnoreLine, never replacing one; false when one existed.
tessomar_common::Result<bool> create_ignore_file(const fs::path& folder);
// Removes `<folder>/.ignore` only while it holds nothing but kIgnoreLine; whether it went.
bool remove_own_ignore(const fs::path& folder);
// Refuses a folder whose `.tessomar` is a symbolic link, or a folder of someone else's with entries
// in it: the metadata of a new project is never written through a link or among foreign files.
tessomar_common::Status check_meta_dir(const fs::path& folder);
// Whether `<folder>/.tessomar/project.yaml` exists (a dangling link counts).
bool is_project_dir(const fs::path& folder);
// Refuses the home folder, its standard subfolders and the system folders (only the folder itself
// is compared, never its ancestors); the error's text is refusal_text.
tessomar_common::Status guard_sensitive_root(const fs::path& folder);
std::string refusal_text(const fs::path& folder, std::string_view reason);
// The folder's name without a package extension, or "未命名项目".
std::string dir_title(const fs::path& folder);

}  // namespace setup

// project.yaml of the folder, with default_card_format normalised to md, txt or typ.
tessomar_common::Result<ProjectFile> read_meta(const fs::path& folder);

// Rewrites title, author and card format of the project in `folder`, after checking the inputs
// and that the folder still holds the project `expected_id`. An author that is only white space
// removes the author; otherwise it is stored exactly as given. Does not touch an open handle.
tessomar_common::Status edit_meta(const fs::path& folder, std::string_view expected_id, std::string_view title,
                                  const std::optional<std::string>& author, std::string_view card_format);

// The card format `md`, `txt` or `typ` from the author's input (trimmed, ASCII lower-cased), or the
// refusal naming it.
tessomar_common::Result<std::string> parse_card_format(std::string_view input);

}  // namespace tessomar_project
