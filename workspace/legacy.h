#pragma once
// One-time import of the older project registry: the folder `<data root>/projects` held one small
// file per project whose text is the project folder's path.

#include <filesystem>

#include "common/result.h"
#include "workspace/store.h"

namespace tessomar_workspace::legacy {

// Registers every readable, acceptable path of the legacy folder in `store` (a root already in
// the registry keeps its row as it is) and then sets the marker legacy_imported = "1". With the
// marker present, or without a listable legacy folder, it does nothing. When any entry could not
// be read the marker stays unwritten, so the next open tries again, and the error
// "legacy 项目注册表有 {n} 项读取失败（未写导入标记·下次自动重试）：{dir}" is returned.
tessomar_common::Status import_legacy_into(const std::filesystem::path& data_root, Store& store);

}  // namespace tessomar_workspace::legacy
