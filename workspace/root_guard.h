#pragma once
// Folders that must never be registered as one project: the home folder, its standard subfolders,
// system folders and the projects root itself.

#include <filesystem>

#include "common/result.h"

namespace tessomar_workspace {

// Nothing when `path` may be registered as a project; otherwise the refusal sentence
// "拒绝把「{path}」整个设为砚舟项目——{reason}。\n请选择/新建一个专门装这部作品的子文件夹再试。".
// `projects_root` is the caller's projects root, passed in so that a caller holding the store open
// need not open it again.
tessomar_common::Status guard_init_root_with(const std::filesystem::path& path,
                                             const std::filesystem::path& projects_root);

}  // namespace tessomar_workspace
