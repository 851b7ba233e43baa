#pragma once
// Registration of a project in the library (the corpus the cross-project searches cover). A
// registration also drops the rows of the same project id whose folder vanished from inside the
// projects root, so a project moved or renamed there keeps one row.

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tessomar_project {
class Project;
}

namespace tessomar_workspace {

namespace fs = std::filesystem;

// Registers the project folder at `path`: refused by guard_init_root, and with
// "不是砚舟项目，无法登记进语料库" when it holds no `.tessomar/project.yaml`.
tessomar_common::Status corpus_register(const fs::path& path);
tessomar_common::Status corpus_register_open(const tessomar_project::Project& project);
// Drops the project folder at `path` from the library of `data_root` (a folder that is not
// registered changes nothing).
tessomar_common::Status corpus_unregister_at(const fs::path& data_root, const fs::path& path);
// The registration itself, in the store of `data_root`, under the canonical path's text.
tessomar_common::Status register_meta_at(const fs::path& data_root, const fs::path& path, std::string_view project_id,
                                         std::string_view title);

}  // namespace tessomar_workspace
