#pragma once
// Path and naming steps shared by the file edits of a project (creating, moving, restoring).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessomar_project {

class Project;

namespace edit {

// `parent_rel` "/" `name`, or `name` alone at the top level.
std::string join_rel(std::string_view parent_rel, std::string_view name);
// The part of `rel` after its last "/".
std::string_view last_segment(std::string_view rel);
// Project::child_name, avoiding `blocked` names (without card extensions) as well.
std::string pick_name(const Project& p, const std::string& parent_id, std::string_view title, bool is_folder,
                      const std::optional<std::string>& exclude, std::string_view ext,
                      const std::vector<std::string>& blocked);

}  // namespace edit

}  // namespace tessomar_project
